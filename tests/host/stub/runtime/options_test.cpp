#include "stub/runtime/options.h"

#include <gtest/gtest.h>

#include "option_flags.h"
#include "stub/runtime/display_request.h"
#include "stub/runtime/text.h"
#include "tests/host/support/scripted_firmware.h"

namespace {

TEST(Options, TokensEndAtBlanksOutsideQuotes) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a=\"b c\" d", "<a|b c><d>"},
        {"\"x y\" \"n=v w\"", "<x y><n|v w>"},
        {"abc\"def ghi\"", "<abc\"def ghi\">"},
        {"=x a==b =y=z c=", "<=x><a|=b><=y|z><c|>"},
        {"\"", "<>"},
        {"a=\"", "<a|>"},
        {"a=\"b c", "<a|b c>"},
        {"a\tb\nc\vd\fe\r  f\u00e0g ", "<a><b><c><d><e><f\xc3><g>"},
    };
    for (auto [line, expected] : cases) {
        std::string tokens;
        for (char* rest = line.data(); *rest != '\0';) {
            char* name = nullptr;
            char* value = nullptr;
            rest = take_next_token(rest, &name, &value);
            tokens +=
                '<' + std::string{name} + (value != nullptr ? '|' + std::string{value} : "") + '>';
        }
        EXPECT_EQ(tokens, expected);
    }
}

std::string flags() {
    return std::to_string(message_threshold) + (initrd_disabled ? " noinitrd" : "") +
           (chunking_disabled ? " nochunk" : "") + (virtual_map_disabled ? " novamap" : "") +
           (quiesce_pci_on_exit ? " pci" : "") +
           (display_request.request_kind != DISPLAY_REQUEST_NONE ? " video" : "");
}

TEST(Options, SetTheFlags) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {nullptr, "7"},
        {"  quiet=no noinitrd nokaslr", "4 noinitrd"},
        {"Quiet quietly efi video video=efifb video=fb:list", "7"},
        {"quiet efi=novamap,,debug", "10 novamap"},
        {"efi=debug,nochunk quiet", "4 nochunk"},
        {"efi=debugfs,xdebug,novamap2", "7"},
        {"efi=novamap,nochunk,disable_early_pci_dma efi=", "7 pci"},
        {"efi=novamap efi", "7 novamap"},
        {"efi=no_disable_early_pci_dma,disable_early_pci_dma", "7"},
        {"--=x quiet -- noinitrd", "4"},
        {"video=\"efifb:list\"", "7 video"},
    };
    for (const auto& [line, expected] : cases) {
        const scripted_firmware firmware;
        EXPECT_EQ(apply_boot_options(line), EFI_SUCCESS);
        EXPECT_EQ(flags(), expected) << line;
        EXPECT_TRUE(random_base_disabled);
        EXPECT_TRUE(firmware.holds_nothing());
    }
}

TEST(DisplayRequest, TheLastItemThatIsUnderstoodDecides) {
    using fields = std::array<int64_t, 5>;
    const std::vector<std::pair<const char*, fields>> cases{
        {"1024x768", {2, 1024, 768, -1, 0}},
        {"1024x768-rgb", {2, 1024, 768, 0, 0}},
        {"1x2-16,01024x768-bgr,bogus", {2, 1024, 768, 1, 0}},
        {"4294967297x768-288", {2, 1, 768, -1, 32}},
        {",,1024X768,1024x,1x2-,1x2-rgbx,1x2-rgb32,x768,-1x2", {}},
        {"mode=0x10", {1, 16}},
        {"auto,mode=010,", {1, 8}},
        {"mode=5,mode=", {1, 0}},
        {"mode=09,mode=0xg,mode=-1,Mode=1,AUTO,autox,listing", {}},
        {"mode=2,auto", {3, 2}},
        {"1024x768,list", {4, 1024, 768, -1, 0}},
    };
    for (const auto& [request, expected] : cases) {
        display_request = {};
        parse_display_request(request);
        const auto [kind, width, height, format, depth] = display_request;
        EXPECT_EQ((fields{kind, width, height, format, depth}), expected) << request;
    }
}

}  // namespace

#include "stub/runtime/console.h"

#include <gtest/gtest.h>

#include "option_flags.h"
#include "tests/host/support/scripted_firmware.h"

namespace {

using pieces = std::vector<std::u16string>;

TEST(Console, ConvertsUtf8AndShowsBadBytesAsThemselves) {
    const std::vector<std::pair<std::string, pieces>> cases{
        {"", {}},
        {"a\nb\r\n", {u"a\r\nb\r\r\n"}},
        {"\u00e9\u20ac\U0001f600", {u"\u00e9\u20ac\U0001f600"}},
        {"\xc3x\xc0\x80\xc0\x8a", {u"\xc3x\xc0\x80\xc0\x8a"}},
        {"\xed\xa0\x80\xf4\x90\x80\x80\xf8\xff\xe2\x82",
         {u"\xed\xa0\x80\xf4\x90\x80\x80\xf8\xff\xe2\x82"}},
        {std::string(300, 'a'),
         {std::u16string(126, 'a'), std::u16string(126, 'a'), std::u16string(48, 'a')}},
        {std::string(125, 'a') + "\U0001f600b", {std::u16string(125, 'a') + u"\U0001f600", u"b"}},
    };
    for (const auto& [text, expected] : cases) {
        const scripted_firmware firmware;
        console_write_utf8(text.c_str());
        EXPECT_EQ(firmware.console_pieces, expected) << text;
    }
}

TEST(Console, FiltersMessagesByLevel) {
    const struct {
        int32_t threshold;
        const char* format;
        const char* shown;
        int result;
    } cases[]{
        {7, SEVERITY_INFO "n=%d", "EFI stub: n=5", 3},
        {7, SEVERITY_DEBUG "n", "", 0},
        {10, SEVERITY_DEBUG "n", "EFI stub: n", 1},
        {4, SEVERITY_ERROR "n", "EFI stub: n", 1},
        {4, SEVERITY_WARNING "n", "", 0},
        {0, "plain", "plain", 5},
        {0, SEVERITY_CONTINUATION "more", "more", 4},
        {7, "\0018x", "\0018x", 3},
        {7, "\001", "\001", 1},
        {-1, "plain", "", 0},
    };
    for (const auto& each : cases) {
        const scripted_firmware firmware;
        message_threshold = each.threshold;
        EXPECT_EQ(stub_log(each.format, 5), each.result) << each.format;
        EXPECT_EQ(firmware.console, each.shown);
    }
}

TEST(Console, CutsAMessageOfMoreThan255Bytes) {
    const scripted_firmware firmware;
    const std::string longest(255, 'a');
    EXPECT_EQ(stub_log("%s", longest.c_str()), 255);
    EXPECT_EQ(stub_log("%sb", longest.c_str()), -1);
    EXPECT_EQ(firmware.console, longest + longest + "[Message truncated]\n");
}

TEST(KeyWait, EndsWithAKeyOrTheTimer) {
    scripted_firmware firmware;
    EFI_INPUT_KEY key{};
    EXPECT_EQ(await_key_or_timeout(UINT32_MAX, &key), EFI_TIMEOUT);
    EXPECT_EQ(firmware.timer_units, 42'949'672'950U);
    firmware.key_is_pressed = true;
    EXPECT_EQ(await_key_or_timeout(1, &key), EFI_SUCCESS);
    EXPECT_EQ(key.UnicodeChar, u'k');
}

TEST(KeyWait, PassesOnEachFailureAndClosesItsTimer) {
    for (const char* call : {"CreateEvent", "SetTimer", "WaitForEvent", "ReadKeyStroke"}) {
        scripted_firmware firmware;
        firmware.key_is_pressed = true;
        firmware.fail(call, EFI_DEVICE_ERROR);
        EFI_INPUT_KEY key{};
        EXPECT_EQ(await_key_or_timeout(1, &key), EFI_DEVICE_ERROR) << call;
    }
}

}  // namespace

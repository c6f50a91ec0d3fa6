#include "stub/runtime/command_line.h"

#include <gtest/gtest.h>

#include "tests/host/support/scripted_firmware.h"

namespace {

using namespace std::string_literals;

std::u16string units(size_t count) {
    return std::u16string(count, u'a');
}

// The command line, with '.' for each byte that its size counts beyond the text.
std::string command_line(scripted_firmware& firmware) {
    int size = 0;
    char* line = load_options_to_utf8(&firmware.loaded_image, &size);
    EXPECT_EQ(firmware.pools.at(line).size, static_cast<size_t>(size));
    return line + std::string(static_cast<size_t>(size) - 1 - strlen(line), '.');
}

TEST(CommandLine, ConvertsUpToTheFirstNulOrLineFeed) {
    const std::vector<std::pair<std::u16string, std::string>> cases{
        {u"", ""},
        {u"a b\0c"s, "a b"},
        {u"a\r\nb", "a\r"},
        {u"\u00e9\u20ac\U0001f600", "\u00e9\u20ac\U0001f600"},
        {u"\xdc00\xd800z", "\ufffd\ufffdz"},
        {u"a\xd800", "a"},
        {u"a\xd800\n", "a..."},
        {u"a\xd800\xd800", "a..."},
        {units(1023), std::string(1023, 'a')},
    };
    for (const auto& [options, expected] : cases) {
        scripted_firmware firmware;
        firmware.set_load_options(options);
        EXPECT_EQ(command_line(firmware), expected);
        EXPECT_EQ(firmware.console, "");
    }
}

TEST(CommandLine, IgnoresAnOddByteAndASizeWithoutOptions) {
    scripted_firmware firmware;
    firmware.loaded_image.LoadOptionsSize = 10;
    EXPECT_EQ(command_line(firmware), "");
    firmware.set_raw_load_options({'a', 0, 'b'});
    EXPECT_EQ(command_line(firmware), "a");
}

TEST(CommandLine, IsCutAtTheLastBlankOutsideQuotes) {
    const std::vector<std::pair<std::u16string, size_t>> cases{
        {units(1023) + u" ", 1023},
        {units(1000) + u"\t" + units(50) + u" " + units(49), 1000},
        {u"ab \"c d " + units(1100), 2},
        {u"\"a b\" " + units(1100), 5},
        {units(500) + u"\u00a0" + units(600), 0},
        {u"a " + std::u16string(400, u'\u20ac'), 1},
    };
    for (const auto& [options, length] : cases) {
        scripted_firmware firmware;
        firmware.set_load_options(options);
        EXPECT_EQ(command_line(firmware), std::string(options.data(), options.data() + length));
        EXPECT_EQ(firmware.console, "EFI stub: ERROR: Command line is too long: truncated to " +
                                        std::to_string(length) + " bytes\n");
    }
}

}  // namespace

#include "stub/runtime/format.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

std::string formatted(const char* format, auto... args) {
    std::string buffer(100, '#');
    buffer.resize(static_cast<size_t>(bounded_format(buffer.data(), 100, format, args...)) + 1);
    EXPECT_EQ(buffer.back(), '\0') << format;
    buffer.pop_back();
    return buffer;
}

TEST(Format, Numbers) {
    const struct {
        const char* format;
        int value;
        const char* expected;
    } cases[]{
        {"%d", 0, "0"},
        {"%.0d", 0, ""},
        {"%.u", 0, ""},
        {"%5.0d", 0, "     "},
        {"%+.0d", 0, "+"},
        {"%i", INT32_MIN, "-2147483648"},
        {"%lu", -1, "4294967295"},
        {"%hd", 0x18000, "-32768"},
        {"%hu", 0x18000, "32768"},
        {"%hhd", 0x1ff, "-1"},
        {"%hhu", 0x1ff, "255"},
        {"%.0hhu", 0x100, ""},
        {"%05d", -7, "-0007"},
        {"%-05d|", -7, "-7   |"},
        {"%05.2d", -7, "  -07"},
        {"%012.10d", -123, " -0000000123"},
        {"% +d", 5, "+5"},
        {"% d", 5, " 5"},
        {"%+u", 5, "5"},
        {"%#d", 12, "12"},
        {"%#x", 0, "0x0"},
        {"%#X", 0xab, "0XAB"},
        {"%#.0x", 0, ""},
        {"%#08x", 0x1f, "0x00001f"},
        {"%#-8x|", 0x1f, "0x1f    |"},
        {"%#o", 0, "0"},
        {"%#o", 8, "010"},
        {"%#.3o", 8, "010"},
        {"%#.0o", 0, "0"},
        {"%#010o", 8, "0000000010"},
        {"%05c|", 'A', "    A|"},
        {"%-2.0c|", 'A', "A |"},
        {"%lc", 0, ""},
        {"%.0lc", 'A', "A"},
        {"%lc", 0xd800, "\ufffd"},
        {"%5lc", 0x20ac, "  \u20ac"},
        {"%llc", 0x141, "A"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(formatted(each.format, each.value), each.expected) << each.format;
    }
}

TEST(Format, SixtyFourBitValuesAgreeWithTheHostLibrary) {
    std::mt19937_64 random{1};
    std::vector<unsigned long long> values{0, UINT64_MAX, 1ULL << 63};
    for (int round = 0; round < 3000; ++round) values.push_back(random() >> round % 64);
    for (const unsigned long long value : values) {
        std::array<char, 100> expected{};
        snprintf(expected.data(), expected.size(), "%llu %lld %llo %llx", value, value, value,
                 value);
        ASSERT_EQ(formatted("%llu %lld %llo %llx", value, value, value, value), expected.data());
    }
}

TEST(Format, StarsPointersAndStrings) {
    EXPECT_EQ(formatted("%*d|%06.*d|%06.*d", -6, 42, -4, 42, 3, 42), "42    |000042|   042");
    auto* const pointer = reinterpret_cast<void*>(0x12ab);
    EXPECT_EQ(formatted("%p %#p %012p %.2p %+p", pointer, pointer, pointer, pointer, pointer),
              "000012ab 0x000012ab 0000000012ab 12ab 000012ab");
    const std::array unterminated{'a', 'b'};
    EXPECT_EQ(formatted("%08s|%.2s|%c", "hello", unterminated.data(), 0), "   hello|ab|\0"s);
    EXPECT_EQ(formatted("%ls|%.5s|%.6s|%4.3s", nullptr, nullptr, nullptr, nullptr),
              "(null)||(null)|    ");
}

TEST(Format, AnUnknownConversionEndsTheOutput) {
    EXPECT_EQ(formatted("a%%b"), "a%b");
    for (const char* format : {"ab%fcd", "ab%zucd", "ab%n", "ab%lhd", "ab%hhhd", "ab%llld", "ab%",
                               "ab%5", "ab%5%|", "ab%-%|", "ab%l%"}) {
        EXPECT_EQ(formatted(format, 1), "ab") << format;
    }
}

TEST(Format, APrecisionNeverCutsAUtf16Character) {
    const std::array<size_t, 13> lengths{0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11, 11};
    for (size_t precision = 0; precision < lengths.size(); ++precision) {
        EXPECT_EQ(formatted("%.*ls", static_cast<int>(precision), u"a\u00e9\u20ac\U0001f600z"),
                  "a\u00e9\u20ac\U0001f600z"s.substr(0, lengths[precision]));
    }
    EXPECT_EQ(formatted("%.3ls|%.4ls",
                        u"\xd800"
                        "A",
                        u"\xd800"
                        "A"),
              "|\ufffdA");
    EXPECT_EQ(formatted("%.2ls|%.3ls",
                        u"\xdc00"
                        "A",
                        u"\xdc00"
                        "A"),
              "|\ufffd");
    EXPECT_EQ(formatted("%ls", u"\xd800\xd800\xdc00\xdbff\xdfff\xdc00\xd800"),
              "\ufffd\U00010000\U0010ffff\ufffd\ufffd");
}

TEST(Format, StoresOnlyWhatFitsAndCountsItAll) {
    auto stored = [](uint32_t size, int needed, const char* format, auto argument) {
        std::vector<char> buffer(size, '#');
        EXPECT_EQ(bounded_format(buffer.data(), size, format, argument), needed);
        return std::string{buffer.begin(), buffer.end()};
    };
    EXPECT_EQ(stored(8, 8, "abc%ddef", 42), "abc42de\0"s);
    EXPECT_EQ(stored(1, 8, "abc%ddef", 42), "\0"s);
    EXPECT_EQ(stored(0, 8, "abc%ddef", 42), "");
    EXPECT_EQ(stored(3, 5, "%s", "a\u20acb"), "a\xe2\0"s);

    const char16_t* wide = u"a\u20acb\U0001f600c";
    EXPECT_EQ(stored(4, 10, "%ls", wide), "a\0#\0"s);
    EXPECT_EQ(stored(5, 10, "%ls", wide), "a\u20ac\0"s);
    EXPECT_EQ(stored(9, 10, "%ls", wide), "a\u20acb\0##\0"s);
    EXPECT_EQ(stored(10, 10, "%ls", wide), "a\u20acb\U0001f600\0"s);
}

}  // namespace

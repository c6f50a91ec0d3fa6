#include "stub/runtime/text.h"

#include <gtest/gtest.h>

#include "stub/runtime/spare_parsers.h"

namespace {

TEST(Text, CharacterClasses) {
    const std::vector<std::pair<size_t, uint8_t>> last_of_each_run{
        {0x08, 0x08}, {0x0d, 0x28}, {0x1f, 0x08}, {0x20, 0xa0}, {0x2f, 0x10}, {0x39, 0x04},
        {0x40, 0x10}, {0x46, 0x41}, {0x5a, 0x01}, {0x60, 0x10}, {0x66, 0x42}, {0x7a, 0x02},
        {0x7e, 0x10}, {0x7f, 0x08}, {0x9f, 0x00}, {0xa0, 0xa0}, {0xbf, 0x10}, {0xd6, 0x01},
        {0xd7, 0x10}, {0xde, 0x01}, {0xf6, 0x02}, {0xf7, 0x10}, {0xff, 0x02}};
    size_t code = 0;
    for (const auto& [last, classes] : last_of_each_run) {
        for (; code <= last; ++code) EXPECT_EQ(char_class_table[code], classes) << code;
    }
}

TEST(Text, NumbersEndAtTheFirstByteThatIsNoDigit) {
    const struct {
        const char* text;
        uint32_t base;
        uint64_t value;
        const char* rest;
    } cases[]{
        {"0X1f", 0, 31, ""},
        {"017", 0, 15, ""},
        {"08", 0, 0, "8"},
        {"0x", 0, 0, "x"},
        {"19", 0, 19, ""},
        {" 1", 0, 0, " 1"},
        {"0x", 16, 0, ""},
        {"fFg", 16, 255, "g"},
        {"12abc", 10, 12, "abc"},
        {"0x1", 10, 0, "x1"},
        {"18446744073709551617", 10, 1, ""},
    };
    for (const auto& each : cases) {
        const char* rest = nullptr;
        EXPECT_EQ(text_to_u64(each.text, &rest, each.base), each.value) << each.text;
        EXPECT_STREQ(rest, each.rest);
    }
    EXPECT_EQ(text_to_s32("-5", nullptr, 0), -5);
    EXPECT_EQ(text_to_s32("--5", nullptr, 0), 0);
}

TEST(SpareParsers, OneIntegerOfAList) {
    const struct {
        const char* text;
        int code;
        int32_t value;
        const char* rest;
    } cases[]{
        {"12,7", 2, 12, "7"}, {"-4", 1, -4, ""}, {"3-5", 3, 3, "-5"},       {"x", 0, 0, "x"},
        {"-x", 0, 0, "x"},    {"", 0, 99, ""},   {nullptr, 0, 99, nullptr},
    };
    for (auto each : cases) {
        int32_t value = 99;
        EXPECT_EQ(parse_list_integer(&each.text, &value), each.code);
        EXPECT_EQ(value, each.value);
        EXPECT_STREQ(each.text, each.rest);
    }
}

TEST(SpareParsers, ListsStayInsideTheirArray) {
    const struct {
        const char* text;
        int32_t count;
        std::vector<int32_t> expected;
    } cases[]{
        {"1,3-5,9", 6, {5, 1, 3, 4, 5, 9}},
        {"1-10", 4, {3, 1, 2, 3}},
        {"1,3-5,9", 0, {5}},
        {"7,5-3", 3, {1, 7, 5}},
        {"x", 2, {0, 0}},
        {"1", -1, {0}},
        {"-2147483648-2147483647,1", 3, {2, INT32_MIN, INT32_MIN + 1}},
        {"-2147483648-2147483647,1", 0, {INT32_MAX}},
    };
    for (const auto& each : cases) {
        std::vector<int32_t> ints(each.expected.size(), 99);
        parse_integer_list(each.text, each.count, ints.data());
        EXPECT_EQ(ints, each.expected) << each.text;
    }
    std::array<int32_t, 8> ints{};
    EXPECT_STREQ(parse_integer_list("1,2 rest", 8, ints.data()), " rest");
}

TEST(SpareParsers, SizesAndTheFlagQuery) {
    const std::vector<std::tuple<const char*, uint64_t, const char*>> cases{
        {"4Kb", 4096, "b"},     {"0x10M", 16 << 20, ""}, {"2g", 2ULL << 30, ""},
        {"1t", 1ULL << 40, ""}, {"1P", 1ULL << 50, ""},  {"17E", 1ULL << 60, ""},
        {"16", 16, ""},         {"3X", 3, "X"}};
    for (const auto& [text, size, expected_rest] : cases) {
        const char* rest = nullptr;
        EXPECT_EQ(parse_size_with_suffix(text, &rest), size) << text;
        EXPECT_STREQ(rest, expected_rest);
    }
    EXPECT_EQ(unreferenced_flag_query(), 1);
}

}  // namespace

#include "stub/runtime/text.h"

#include <cstring>

namespace {

constexpr std::array<uint8_t, 256> classify_iso_8859_1() {
    std::array<uint8_t, 256> table{};
    auto run = [&](size_t first, size_t last, int classes) {
        for (size_t code = first; code <= last; ++code) table[code] = static_cast<uint8_t>(classes);
    };
    // Each run overrides those before it.
    run(0x00, 0x7f, CHAR_CONTROL);
    run('\t', '\r', CHAR_CONTROL | CHAR_WHITE_SPACE);
    run(' ', ' ', CHAR_WHITE_SPACE | CHAR_HARD_SPACE);
    run('!', '~', CHAR_PUNCTUATION);
    run('0', '9', CHAR_DIGIT);
    run('A', 'Z', CHAR_UPPER_CASE);
    run('A', 'F', CHAR_UPPER_CASE | CHAR_HEX_LETTER);
    run('a', 'z', CHAR_LOWER_CASE);
    run('a', 'f', CHAR_LOWER_CASE | CHAR_HEX_LETTER);
    run(0xa0, 0xa0, CHAR_WHITE_SPACE | CHAR_HARD_SPACE);
    run(0xa1, 0xff, CHAR_PUNCTUATION);
    run(0xc0, 0xd6, CHAR_UPPER_CASE);
    run(0xd8, 0xde, CHAR_UPPER_CASE);
    run(0xdf, 0xf6, CHAR_LOWER_CASE);
    run(0xf8, 0xff, CHAR_LOWER_CASE);
    return table;
}

bool is_hex_digit(char character) {
    return has_class(character, CHAR_DIGIT | CHAR_HEX_LETTER);
}

uint32_t digit_value(char digit) {
    return static_cast<uint32_t>(digit <= '9' ? digit - '0' : folded(digit) - 'a' + 10);
}

}  // namespace

constexpr std::array<uint8_t, 256> char_class_table = classify_iso_8859_1();

char* skip_blank_chars(char* text) {
    while (is_blank(*text)) ++text;
    return text;
}

bool text_starts_with(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool take_prefix(const char*& text, const char* prefix) {
    if (!text_starts_with(text, prefix)) return false;
    text += strlen(prefix);
    return true;
}

const char* next_item(const char* list) {
    while (!ends_item(*list)) ++list;
    return *list == ',' ? list + 1 : list;
}

bool item_is(const char* item, const char* word) {
    return take_prefix(item, word) && ends_item(*item);
}

bool option_list_contains(const char* list, const char* word) {
    for (; *list != '\0'; list = next_item(list)) {
        if (item_is(list, word)) return true;
    }
    return false;
}

uint64_t text_to_u64(const char* text, const char** end, uint32_t base) {
    const bool hex_prefix = text[0] == '0' && folded(text[1]) == 'x';
    if (base == 0 && hex_prefix && is_hex_digit(text[2])) base = 16;
    if (base == 0) base = text[0] == '0' ? 8 : 10;
    if (base == 16 && hex_prefix) text += 2;

    uint64_t value = 0;
    for (; is_hex_digit(*text) && digit_value(*text) < base; ++text) {
        value = value * base + digit_value(*text);
    }
    if (end != nullptr) *end = text;
    return value;
}

int32_t text_to_s32(const char* text, const char** end, uint32_t base) {
    if (*text == '-') return static_cast<int32_t>(-text_to_u64(text + 1, end, base));
    return static_cast<int32_t>(text_to_u64(text, end, base));
}

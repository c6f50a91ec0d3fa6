// Character classes, and the small text tools built on them.
#pragma once

#include <array>
#include <cstdint>

enum char_class : uint8_t {
    CHAR_UPPER_CASE = 0x01,
    CHAR_LOWER_CASE = 0x02,
    CHAR_DIGIT = 0x04,
    CHAR_CONTROL = 0x08,
    CHAR_PUNCTUATION = 0x10,
    CHAR_WHITE_SPACE = 0x20,
    CHAR_HEX_LETTER = 0x40,
    CHAR_HARD_SPACE = 0x80,
};

// The char_class bits of each ISO 8859-1 character.
extern const std::array<uint8_t, 256> char_class_table;

inline bool has_class(char character, unsigned classes) {
    return (char_class_table[static_cast<uint8_t>(character)] & classes) != 0;
}

inline bool is_blank(char character) {
    return has_class(character, CHAR_WHITE_SPACE);
}

// For comparing with a lower-case ASCII letter, whatever the case.
constexpr char folded(char letter) {
    return static_cast<char>(letter | ('a' - 'A'));
}

char* skip_blank_chars(char* text);

bool text_starts_with(const char* text, const char* prefix);

// Steps over the prefix if the text starts with it.
bool take_prefix(const char*& text, const char* prefix);

// The items of a list are separated by commas.
constexpr bool ends_item(char character) {
    return character == ',' || character == '\0';
}
const char* next_item(const char* list);
bool item_is(const char* item, const char* word);
bool option_list_contains(const char* list, const char* word);

// Reads digits only, no blanks and no sign, and wraps on overflow. Base 0 goes by a leading "0x"
// or "0". `end`, unless null, receives the first byte that was not used.
uint64_t text_to_u64(const char* text, const char** end, uint32_t base);

// The low 32 bits of the same, after an optional '-'.
int32_t text_to_s32(const char* text, const char** end, uint32_t base);

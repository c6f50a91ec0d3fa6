// UTF-16 and UTF-8, as far as the console, the print engine and the command line share them.
#pragma once

#include <cstdint>

#include "alignment.h"

// Load options are a byte buffer to the firmware, so their text may start at an odd address.
using utf16_unit = unaligned<char16_t>;

constexpr char32_t HIGH_SURROGATES = 0xd800;
constexpr char32_t LOW_SURROGATES = 0xdc00;
constexpr uint32_t SURROGATE_BITS = 10;
constexpr char32_t SURROGATE_MASK = (1 << SURROGATE_BITS) - 1;
constexpr char32_t FIRST_PAIRED_CHARACTER = 0x10000;
constexpr char32_t LAST_CHARACTER = 0x10ffff;
constexpr char32_t REPLACEMENT_CHARACTER = 0xfffd;

constexpr uint32_t UTF8_MAX_BYTES = 4;
constexpr uint32_t UTF8_CONTINUATION = 0x80;
constexpr uint32_t UTF8_CONTINUATION_BITS = 6;
constexpr uint32_t UTF8_CONTINUATION_MASK = (1 << UTF8_CONTINUATION_BITS) - 1;

constexpr bool is_high_surrogate(char32_t unit) {
    return (unit & ~SURROGATE_MASK) == HIGH_SURROGATES;
}

constexpr bool is_low_surrogate(char32_t unit) {
    return (unit & ~SURROGATE_MASK) == LOW_SURROGATES;
}

constexpr bool is_surrogate(char32_t unit) {
    return is_high_surrogate(unit) || is_low_surrogate(unit);
}

constexpr uint32_t utf8_length(char32_t character) {
    if (character < 0x80) return 1;
    if (character < 0x800) return 2;
    return character < FIRST_PAIRED_CHARACTER ? 3 : 4;
}

// Steps over one character; an unpaired surrogate gives U+FFFD. The unit behind a high surrogate
// must be readable.
inline char32_t take_utf16_character(const utf16_unit*& text) {
    const char32_t unit = *text++;
    if (is_high_surrogate(unit) && is_low_surrogate(*text)) {
        const char32_t low = *text++;
        return FIRST_PAIRED_CHARACTER + ((unit & SURROGATE_MASK) << SURROGATE_BITS) +
               (low & SURROGATE_MASK);
    }
    return is_surrogate(unit) ? REPLACEMENT_CHARACTER : unit;
}

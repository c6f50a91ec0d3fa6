#include "stub/runtime/format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "stub/runtime/unicode.h"

namespace {

enum conversion_flag : uint8_t {
    ZERO_FILL = 0x01,
    SIGNED_VALUE = 0x02,
    SHOW_PLUS = 0x04,
    SHOW_SPACE = 0x08,
    LEFT_JUSTIFY = 0x10,
    LOWER_CASE = 0x20,  // Also the bit that makes an ASCII letter lower case.
    ALTERNATE_FORM = 0x40,
    UTF16_TEXT = 0x80,
};

enum class qualifier : uint8_t { none, hh, h, l, ll };

constexpr uint32_t NO_LIMIT = INT32_MAX;
constexpr int POINTER_DIGITS = 8;
constexpr size_t SCRATCH_BYTES = 22;  // The octal digits of the largest 64-bit value.

// What stands between the '%' and the conversion character.
struct conversion {
    uint8_t flags = 0;
    qualifier length = qualifier::none;
    uint32_t width = 0;
    int precision = -1;

    [[nodiscard]] bool has(conversion_flag flag) const { return (flags & flag) != 0; }
    void clear(conversion_flag flag) { flags &= static_cast<uint8_t>(~flag); }

    [[nodiscard]] uint32_t precision_or(uint32_t absent) const {
        return precision < 0 ? absent : static_cast<uint32_t>(precision);
    }
    [[nodiscard]] uint32_t columns_beside(uint32_t used) const {
        return width > used ? width - used : 0;
    }
};

// Counts every byte and stores those that fit.
class bounded_output {
public:
    bounded_output(char* buffer, uint32_t size) : buffer_(buffer), size_(size) {}

    void put(char byte) {
        if (position_ < size_) buffer_[position_] = byte;
        ++position_;
    }

    void put_text(std::string_view text) {
        for (const char byte : text) put(byte);
    }

    void repeat(char byte, uint32_t count) {
        while (count-- > 0) put(byte);
    }

    // The stored text never ends in a cut sequence: it ends before one that does not fit.
    void put_utf8(char32_t character) {
        const uint32_t length = utf8_length(character);
        if (length == 1) return put(static_cast<char>(character));
        if (position_ + length >= size_) {
            put('\0');
            position_ += length - 1;
            return;
        }
        const uint32_t lead_bits = 0xff00U >> length;
        uint32_t shift = (length - 1) * UTF8_CONTINUATION_BITS;
        put(static_cast<char>(lead_bits | character >> shift));
        while (shift > 0) {
            shift -= UTF8_CONTINUATION_BITS;
            put(static_cast<char>(UTF8_CONTINUATION |
                                  (character >> shift & UTF8_CONTINUATION_MASK)));
        }
    }

    int finish() {
        if (size_ > 0) buffer_[std::min(position_, size_ - 1)] = '\0';
        return static_cast<int>(position_);
    }

private:
    char* buffer_;
    uint32_t size_;
    uint32_t position_ = 0;
};

// Surrounds the `length` bytes that `put_content` writes with the spaces that the width asks for.
void put_field(bounded_output& out, const conversion& how, uint32_t length, auto put_content) {
    if (!how.has(LEFT_JUSTIFY)) out.repeat(' ', how.columns_beside(length));
    put_content();
    if (how.has(LEFT_JUSTIFY)) out.repeat(' ', how.columns_beside(length));
}

// The cores that this runs on need not divide, so the quotients below are reciprocal products.

void emit_four_digits(char* end, uint32_t value) {
    for (int digit = 0; digit < 3; ++digit) {
        const uint32_t tenth = (value * 0xccd) >> 15;  // Exact below 16,389.
        *--end = static_cast<char>('0' + value - 10 * tenth);
        value = tenth;
    }
    *--end = static_cast<char>('0' + value);
}

uint32_t emit_four_digits_divide(char* end, uint32_t value) {
    // Exact below 1,128,869,999.
    const auto quotient = static_cast<uint32_t>((uint64_t{value} * 0x346dc5d7) >> 43);
    emit_four_digits(end, value - quotient * 10000);
    return quotient;
}

// Writes 2^16, 2^32 and 2^48 in base 10000, which keeps every sum within 32 bits.
char* emit_decimal(char* end, uint64_t value) {
    const uint32_t a0 = static_cast<uint16_t>(value);
    const uint32_t a1 = static_cast<uint16_t>(value >> 16);
    const uint32_t a2 = static_cast<uint16_t>(value >> 32);
    const uint32_t a3 = static_cast<uint16_t>(value >> 48);

    uint32_t carry = emit_four_digits_divide(end, a0 + 5536 * a1 + 7296 * a2 + 656 * a3);
    carry = emit_four_digits_divide(end - 4, carry + 6 * a1 + 9496 * a2 + 7671 * a3);
    carry = emit_four_digits_divide(end - 8, carry + 42 * a2 + 4749 * a3);
    carry = emit_four_digits_divide(end - 12, carry + 281 * a3);
    emit_four_digits(end - 16, carry);

    char* first = end - 20;
    while (first != end && *first == '0') ++first;
    return first;
}

// The digits end at `end`; the value 0 has none.
std::string_view emit_digits(char* end, uint64_t value, uint32_t base, const conversion& how) {
    if (base == 10) return {emit_decimal(end, value), end};

    char* first = end;
    for (; value != 0; value >>= base == 8 ? 3 : 4) {
        *--first =
            static_cast<char>("0123456789ABCDEF"[value & (base - 1)] | (how.flags & LOWER_CASE));
    }
    return {first, end};
}

// The sign or the "0x" in front of the digits; no conversion has both.
const char* number_prefix(const conversion& how, bool negative, uint32_t base) {
    if (how.has(SIGNED_VALUE)) {
        if (negative) return "-";
        if (how.has(SHOW_PLUS)) return "+";
        if (how.has(SHOW_SPACE)) return " ";
    }
    if (base == 16 && how.has(ALTERNATE_FORM)) return how.has(LOWER_CASE) ? "0x" : "0X";
    return "";
}

void put_number(bounded_output& out, conversion how, uint64_t value, uint32_t base) {
    const bool negative = how.has(SIGNED_VALUE) && static_cast<int64_t>(value) < 0;
    std::array<char, SCRATCH_BYTES> scratch;
    const std::string_view digits =
        emit_digits(scratch.end(), negative ? -value : value, base, how);
    const auto digit_count = static_cast<uint32_t>(digits.size());

    uint32_t shown_digits = std::max(how.precision_or(1), digit_count);
    if (base == 8 && how.has(ALTERNATE_FORM) && shown_digits == digit_count) ++shown_digits;
    if (shown_digits == 0) how.clear(ALTERNATE_FORM);

    const std::string_view prefix = number_prefix(how, negative, base);
    const auto prefix_length = static_cast<uint32_t>(prefix.size());
    if (how.has(ZERO_FILL)) {
        shown_digits = std::max(shown_digits, how.columns_beside(prefix_length));
    }

    put_field(out, how, prefix_length + shown_digits, [&] {
        out.put_text(prefix);
        out.repeat('0', shown_digits - digit_count);
        out.put_text(digits);
    });
}

void put_narrow_text(bounded_output& out, const conversion& how, std::string_view text) {
    put_field(out, how, static_cast<uint32_t>(text.size()), [&] { out.put_text(text); });
}

// The UTF-8 bytes of the characters that fit the limit whole. No unit beyond them is read, except
// the first one that does not fit.
uint32_t measure_utf16_text(const utf16_unit* text, uint32_t limit) {
    uint32_t length = 0;
    while (length < limit && *text != 0) {
        const uint32_t room_needed = is_high_surrogate(*text) ? UTF8_MAX_BYTES : utf8_length(*text);
        if (room_needed > limit - length) break;
        length += utf8_length(take_utf16_character(text));
    }
    return length;
}

void put_utf16_text(bounded_output& out, const conversion& how, const utf16_unit* text,
                    uint32_t limit) {
    const uint32_t length = measure_utf16_text(text, limit);
    put_field(out, how, length, [&] {
        for (uint32_t written = 0; written < length;) {
            const char32_t character = take_utf16_character(text);
            out.put_utf8(character);
            written += utf8_length(character);
        }
    });
}

void put_character(bounded_output& out, const conversion& how, int value) {
    if (how.has(UTF16_TEXT)) {
        const std::array<utf16_unit, 2> text{{{static_cast<char16_t>(value)}, {0}}};
        return put_utf16_text(out, how, text.data(), NO_LIMIT);
    }
    const char byte = static_cast<char>(value);
    put_narrow_text(out, how, {&byte, 1});
}

void put_string(bounded_output& out, const conversion& how, const void* text) {
    constexpr std::string_view NULL_TEXT = "(null)";
    const uint32_t limit = how.precision_or(NO_LIMIT);
    if (text == nullptr) {
        put_narrow_text(out, how, limit >= NULL_TEXT.size() ? NULL_TEXT : std::string_view{});
    } else if (how.has(UTF16_TEXT)) {
        put_utf16_text(out, how, static_cast<const utf16_unit*>(text), limit);
    } else {
        const auto* bytes = static_cast<const char*>(text);
        put_narrow_text(out, how, {bytes, strnlen(bytes, limit)});
    }
}

int read_field_number(const char*& cursor, va_list& args) {
    if (*cursor == '*') {
        ++cursor;
        return va_arg(args, int);
    }
    uint32_t value = 0;
    while (*cursor >= '0' && *cursor <= '9') {
        value = value * 10 + static_cast<uint32_t>(*cursor++ - '0');
    }
    return static_cast<int>(value);
}

uint8_t flag_of(char character) {
    switch (character) {
    case '0':
        return ZERO_FILL;
    case '+':
        return SHOW_PLUS;
    case ' ':
        return SHOW_SPACE;
    case '-':
        return LEFT_JUSTIFY;
    case '#':
        return ALTERNATE_FORM;
    default:
        return 0;
    }
}

qualifier read_qualifier(const char*& cursor) {
    const char letter = *cursor;
    if (letter != 'h' && letter != 'l') return qualifier::none;
    if (*++cursor != letter) return letter == 'h' ? qualifier::h : qualifier::l;
    ++cursor;
    return letter == 'h' ? qualifier::hh : qualifier::ll;
}

conversion read_conversion(const char*& cursor, va_list& args) {
    conversion how;
    for (; flag_of(*cursor) != 0; ++cursor) how.flags |= flag_of(*cursor);

    const int width = read_field_number(cursor, args);
    how.width = width < 0 ? -static_cast<uint32_t>(width) : static_cast<uint32_t>(width);
    if (width < 0) how.flags |= LEFT_JUSTIFY;

    if (*cursor == '.') how.precision = read_field_number(++cursor, args);
    if (how.has(LEFT_JUSTIFY) || how.precision >= 0) how.clear(ZERO_FILL);

    how.length = read_qualifier(cursor);
    if (how.length == qualifier::l && (*cursor == 'c' || *cursor == 's')) how.flags |= UTF16_TEXT;
    return how;
}

// A signed value comes back sign-extended.
uint64_t take_integer(const conversion& how, va_list& args) {
    if (how.length == qualifier::ll) return va_arg(args, unsigned long long);

    const int unused_bits = how.length == qualifier::hh ? 24 : how.length == qualifier::h ? 16 : 0;
    const uint32_t at_top = va_arg(args, unsigned int) << unused_bits;
    if (!how.has(SIGNED_VALUE)) return at_top >> unused_bits;
    return static_cast<uint64_t>(static_cast<int32_t>(at_top) >> unused_bits);
}

// False for a character that is no conversion.
bool put_conversion(bounded_output& out, conversion how, char character, va_list& args) {
    if (character == 'x' || character == 'p') how.flags |= LOWER_CASE;
    if (character == 'd' || character == 'i') how.flags |= SIGNED_VALUE;

    switch (character) {
    case 'c':
        put_character(out, how, va_arg(args, int));
        return true;
    case 's':
        put_string(out, how, va_arg(args, const void*));
        return true;
    case 'p':
        if (how.precision < 0) how.precision = POINTER_DIGITS;
        put_number(out, how, reinterpret_cast<uintptr_t>(va_arg(args, const void*)), 16);
        return true;
    case 'd':
    case 'i':
    case 'u':
        put_number(out, how, take_integer(how, args), 10);
        return true;
    case 'o':
    case 'x':
    case 'X':
        put_number(out, how, take_integer(how, args), character == 'o' ? 8 : 16);
        return true;
    default:
        return false;
    }
}

}  // namespace

int bounded_format_va(char* buf, uint32_t size, const char* fmt, va_list args) {
    bounded_output out{buf, size};
    va_list remaining;  // A va_list parameter cannot be passed on by reference everywhere.
    va_copy(remaining, args);

    for (; *fmt != '\0'; ++fmt) {
        if (*fmt != '%' || *++fmt == '%') {
            out.put(*fmt);
            continue;
        }
        const conversion how = read_conversion(fmt, remaining);
        if (!put_conversion(out, how, *fmt, remaining)) break;
    }

    va_end(remaining);
    return out.finish();
}

int bounded_format(char* buf, uint32_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int length = bounded_format_va(buf, size, fmt, args);
    va_end(args);
    return length;
}

#include "stub/runtime/spare_parsers.h"

#include <algorithm>
#include <string_view>

#include "option_flags.h"
#include "stub/runtime/text.h"

int unreferenced_flag_query() {
    return spare_policy_flag ? 0 : 1;
}

list_code parse_list_integer(const char** cursor, int32_t* out) {
    const char* const text = *cursor;
    if (text == nullptr || *text == '\0') return LIST_NO_INTEGER;

    const char* const digits = *text == '-' ? text + 1 : text;
    const int32_t value = text_to_s32(text, cursor, 0);
    if (out != nullptr) *out = value;

    if (*cursor == digits) return LIST_NO_INTEGER;
    if (take_prefix(*cursor, ",")) return LIST_MORE_FOLLOW;
    return **cursor == '-' ? LIST_RANGE_START : LIST_LAST_INTEGER;
}

const char* parse_integer_list(const char* text, int32_t count, int32_t* ints) {
    const bool only_counting = count == 0;
    int64_t next = 1;  // A range may stand for more values than 32 bits can count.

    while (only_counting || next < count) {
        int32_t& element = ints[only_counting ? 0 : next];
        const list_code code = parse_list_integer(&text, &element);
        if (code == LIST_NO_INTEGER) break;
        if (code != LIST_RANGE_START) {
            ++next;
            if (code == LIST_LAST_INTEGER) break;
            continue;
        }

        // The range's end stays in the text, to be read as the list's next value.
        const int32_t end = text_to_s32(++text, nullptr, 0);
        if (end < element) break;
        if (only_counting) next += int64_t{end} - element;
        for (int32_t value = element; value < end && next < count; ++value) ints[next++] = value;
    }

    ints[0] = static_cast<int32_t>(std::min<int64_t>(next - 1, INT32_MAX));
    return text;
}

uint64_t parse_size_with_suffix(const char* text, const char** end) {
    constexpr std::string_view SUFFIXES = "kmgtpe";
    constexpr size_t BITS_PER_SUFFIX = 10;

    uint64_t value = text_to_u64(text, &text, 0);
    if (const size_t rank = SUFFIXES.find(folded(*text)); rank != std::string_view::npos) {
        value <<= BITS_PER_SUFFIX * (rank + 1);
        ++text;
    }
    if (end != nullptr) *end = text;
    return value;
}

// Readers for option values that none of the stub's own options has. The linker drops them.
#pragma once

#include <cstdint>

// 1 while spare_policy_flag is clear.
int unreferenced_flag_query();

enum list_code : int {
    LIST_NO_INTEGER,
    LIST_LAST_INTEGER,
    LIST_MORE_FOLLOW,  // The cursor is behind the ','.
    LIST_RANGE_START,  // The cursor is at the '-'.
};

// Reads one integer of a list and moves the cursor. `out` may be null.
list_code parse_list_integer(const char** cursor, int32_t* out);

// Reads a list such as "1,3-5,9" into ints[1] to ints[count - 1], and puts the number of values in
// ints[0]; a count of 0 asks for that number alone. Returns where the reading stopped.
const char* parse_integer_list(const char* text, int32_t count, int32_t* ints);

// A number with an optional K, M, G, T, P or E in either case. `end` may be null.
uint64_t parse_size_with_suffix(const char* text, const char** end);

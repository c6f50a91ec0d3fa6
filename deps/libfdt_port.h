// Forced into libfdt's files: its string-list functions get a guarded strnlen.
#pragma once

#include <string.h>

// A tree that could not be written is thrown away, so nothing needs to be undone in it.
#define FDT_ASSUME_MASK ASSUME_NO_ROLLBACK

_Noreturn void report_buffer_overflow(const char* routine);

// Halts rather than read past an object whose size the compiler knows.
static inline __attribute__((always_inline)) size_t guarded_strnlen(const char* text,
                                                                    size_t limit) {
    const size_t object_size = __builtin_object_size(text, 0);
    const size_t length = strnlen(text, limit < object_size ? limit : object_size);
    if (length == object_size && length < limit) report_buffer_overflow("strnlen");
    return length;
}

#define strnlen guarded_strnlen

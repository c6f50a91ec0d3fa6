// The formatted-print engine: the conversions d i u o x X p c s and %%, with flags, width,
// precision and the qualifiers hh h l ll. With c and s, l means UTF-16; with a number it means 32
// bits. Any other conversion ends the output.
#pragma once

#include <cstdarg>
#include <cstdint>

// Stores at most `size` bytes, the terminator included, and returns the length that the whole
// output needs.
int bounded_format_va(char* buf, uint32_t size, const char* fmt, va_list args);

int bounded_format(char* buf, uint32_t size, const char* fmt, ...);

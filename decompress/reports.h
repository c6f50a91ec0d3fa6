// The decompressor's messages and fatal ends. They use no globals, so the UEFI side, which runs
// before pointer_table is fixed up, can end here too.
#pragma once

extern "C" {

void console_write_string(const char* text);

[[noreturn]] void halt_with_message(const char* message);

// The hook of the compiler's division routines.
[[noreturn]] void report_divide_by_zero();

// The hook of the guarded string routines.
[[noreturn]] void report_buffer_overflow(const char* routine);
}

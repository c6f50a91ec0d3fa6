#include "decompress/reports.h"

#include "decompress/character_output.h"

void console_write_string(const char* text) {
    while (*text != '\0') emit_character(*text++);
}

void halt_with_message(const char* message) {
    console_write_string("\n\n");
    console_write_string(message);
    console_write_string("\n\n -- System halted");
    spin_for_ever();
}

void report_divide_by_zero() {
    halt_with_message("Attempting division by 0!");
}

void report_buffer_overflow(const char* /*routine*/) {
    halt_with_message("detected buffer overflow");
}

// The names under which the ARM run-time ABI calls the hook.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" [[noreturn, gnu::alias("report_divide_by_zero")]] void __aeabi_idiv0();
extern "C" [[noreturn, gnu::alias("report_divide_by_zero")]] void __aeabi_ldiv0();
// NOLINTEND(bugprone-reserved-identifier)

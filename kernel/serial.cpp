#include "kernel/serial.h"

#include <array>
#include <cstdint>

#include "stub/runtime/format.h"

namespace {

constexpr uintptr_t PL011_DATA = 0x09000000;
constexpr uintptr_t PL011_FLAGS = 0x09000018;
constexpr uint32_t PL011_TRANSMITTER_FULL = 1 << 5;

constexpr uint32_t LONGEST_LINE = 1200;  // A whole command line and its label.

void write_text(const char* text) {
    for (; *text != '\0'; ++text) {
        while ((*reinterpret_cast<volatile uint32_t*>(PL011_FLAGS) & PL011_TRANSMITTER_FULL) != 0) {
        }
        *reinterpret_cast<volatile uint32_t*>(PL011_DATA) = static_cast<uint8_t>(*text);
    }
}

}  // namespace

void report(const char* format, ...) {
    std::array<char, LONGEST_LINE> line;
    va_list args;
    va_start(args, format);
    bounded_format_va(line.data(), line.size(), format, args);
    va_end(args);

    write_text("kernel: ");
    write_text(line.data());
    write_text("\r\n");
}

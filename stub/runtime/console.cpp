#include "stub/runtime/console.h"

#include <array>
#include <bit>
#include <cstdarg>

#include "option_flags.h"
#include "scope_guard.h"
#include "stub/runtime/firmware.h"
#include "stub/runtime/format.h"
#include "stub/runtime/unicode.h"

namespace {

constexpr size_t CONVERSION_UNITS = 130;
constexpr size_t SEND_ABOVE_UNITS = 125;
constexpr int MESSAGE_BYTES = 256;

constexpr char SEVERITY_MARK = SEVERITY_CONTINUATION[0];
constexpr char CONTINUATION_MARK = SEVERITY_CONTINUATION[1];
constexpr size_t SEVERITY_PREFIX_BYTES = 2;

constexpr uint64_t TIMER_UNITS_PER_MICROSECOND = 10;

// Steps over a well-formed sequence, or else over one byte, which then stands for itself.
char32_t take_utf8_character(const char*& text) {
    const auto lead = static_cast<uint8_t>(*text++);
    const auto length = static_cast<uint32_t>(std::countl_one(lead));
    if (length < 2 || length > UTF8_MAX_BYTES) return lead;

    char32_t character = lead & (0x7fU >> length);
    for (uint32_t index = 0; index < length - 1; ++index) {
        const auto byte = static_cast<uint8_t>(text[index]);
        if ((byte & ~UTF8_CONTINUATION_MASK) != UTF8_CONTINUATION) return lead;
        character = character << UTF8_CONTINUATION_BITS | (byte & UTF8_CONTINUATION_MASK);
    }
    if (character > LAST_CHARACTER || is_surrogate(character) || utf8_length(character) != length) {
        return lead;
    }
    text += length - 1;
    return character;
}

}  // namespace

EFI_STATUS console_write_utf16(const char16_t* text) {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* console = firmware_system_table->ConOut;
    return console->OutputString(console, text);
}

void console_write_utf8(const char* text) {
    std::array<char16_t, CONVERSION_UNITS> piece;
    size_t units = 0;
    while (*text != '\0') {
        char32_t character = take_utf8_character(text);
        if (character == U'\n') piece[units++] = u'\r';
        if (character >= FIRST_PAIRED_CHARACTER) {
            const char32_t offset = character - FIRST_PAIRED_CHARACTER;
            piece[units++] = static_cast<char16_t>(HIGH_SURROGATES + (offset >> SURROGATE_BITS));
            character = LOW_SURROGATES + (offset & SURROGATE_MASK);
        }
        piece[units++] = static_cast<char16_t>(character);

        if (units > SEND_ABOVE_UNITS || *text == '\0') {
            piece[units] = u'\0';
            console_write_utf16(piece.data());
            units = 0;
        }
    }
}

int stub_log(const char* format, ...) {
    if (message_threshold < 0) return 0;

    const char severity = format[0] == SEVERITY_MARK ? format[1] : '\0';
    const bool levelled = severity >= '0' && severity <= '7';
    if (levelled) {
        if (severity - '0' >= message_threshold) return 0;
        console_write_utf8("EFI stub: ");
    }
    const char* text =
        levelled || severity == CONTINUATION_MARK ? format + SEVERITY_PREFIX_BYTES : format;

    std::array<char, MESSAGE_BYTES> message;
    va_list args;
    va_start(args, format);
    const int length = bounded_format_va(message.data(), MESSAGE_BYTES, text, args);
    va_end(args);

    console_write_utf8(message.data());
    if (length < MESSAGE_BYTES) return length;
    console_write_utf8("[Message truncated]\n");
    return -1;
}

EFI_STATUS await_key_or_timeout(uint32_t microseconds, EFI_INPUT_KEY* key) {
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL* input = firmware_system_table->ConIn;
    if (input == nullptr) return EFI_UNSUPPORTED;

    EFI_EVENT timer = nullptr;
    EFI_STATUS status = boot_services().CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer);
    if (status != EFI_SUCCESS) return status;
    const scope_guard close_timer{[&] { boot_services().CloseEvent(timer); }};

    status =
        boot_services().SetTimer(timer, TimerRelative, microseconds * TIMER_UNITS_PER_MICROSECOND);
    if (status != EFI_SUCCESS) return status;

    const std::array events{input->WaitForKey, timer};
    UINTN signalled = 0;
    status = boot_services().WaitForEvent(events.size(), events.data(), &signalled);
    if (status != EFI_SUCCESS) return status;
    return signalled == 0 ? input->ReadKeyStroke(input, key) : EFI_TIMEOUT;
}

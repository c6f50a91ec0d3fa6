// The firmware console: text out, levelled messages, and the wait for a key.
#pragma once

#include <cstdint>

#include "uefi/simple_text.h"

// A severity_prefix. Each is a literal that joins the one behind it:
//     stub_log(SEVERITY_INFO "Booting\n");
#define SEVERITY_ERROR "\0013"
#define SEVERITY_WARNING "\0014"
#define SEVERITY_INFO "\0016"
#define SEVERITY_DEBUG "\0017"
#define SEVERITY_CONTINUATION "\001c"

EFI_STATUS console_write_utf16(const char16_t* text);

// Sends each line feed as CR LF, and a byte that is not valid UTF-8 as its ISO 8859-1 character.
void console_write_utf8(const char* text);

// Formats like bounded_format. Returns the length of the text, 0 when message_threshold filters
// it out, or -1 when it had to be cut.
int stub_log(const char* format, ...);

// Prints a message that takes no arguments, and passes the status on.
inline EFI_STATUS log_failure(EFI_STATUS status, const char* message) {
    stub_log(message);
    return status;
}

// EFI_SUCCESS with the key, EFI_TIMEOUT, EFI_UNSUPPORTED without console input, or the status of
// the call that failed.
EFI_STATUS await_key_or_timeout(uint32_t microseconds, EFI_INPUT_KEY* key);

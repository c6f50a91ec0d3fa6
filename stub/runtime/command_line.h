#pragma once

#include <cstdint>
#include <span>

#include "stub/runtime/unicode.h"
#include "uefi/loaded_image.h"

constexpr uint32_t LONGEST_COMMAND_LINE = 1023;

// The whole units of the load options, which need not be terminated and may be absent.
inline std::span<const utf16_unit> load_option_units(const void* options, uint32_t options_bytes) {
    if (options == nullptr) return {};
    return {static_cast<const utf16_unit*>(options), options_bytes / sizeof(utf16_unit)};
}

// boot_arguments: the load options up to their first NUL or line feed, as UTF-8 in a pool buffer
// of *size_out bytes; or null without memory. An over-long line is cut between two words.
char* load_options_to_utf8(const EFI_LOADED_IMAGE_PROTOCOL* image, int* size_out);

// Where a platform could adjust the load options before they are searched for file names.
void load_options_hook_noop(const void** options, uint32_t* options_bytes);

#include "stub/runtime/command_line.h"

#include "stub/runtime/console.h"
#include "stub/runtime/firmware.h"
#include "stub/runtime/format.h"
#include "stub/runtime/text.h"

namespace {

// The UTF-8 bytes of the part of the options that becomes the command line.
uint32_t measure_command_line(std::span<const utf16_unit> options) {
    const utf16_unit* const end = options.data() + options.size();
    uint32_t bytes = 0;
    uint32_t cut_point = 0;
    bool in_quotes = false;

    for (const utf16_unit* next = options.data(); next != end;) {
        if (next + 1 == end && is_high_surrogate(*next)) break;
        const char32_t character = take_utf16_character(next);
        if (character == U'\0' || character == U'\n') break;

        const uint32_t length = utf8_length(character);
        if (character == U'"') in_quotes = !in_quotes;
        if (length == 1 && !in_quotes && is_blank(static_cast<char>(character))) cut_point = bytes;

        bytes += length;
        if (bytes > LONGEST_COMMAND_LINE) {
            stub_log(SEVERITY_ERROR "ERROR: Command line is too long: truncated to %d bytes\n",
                     cut_point);
            return cut_point;
        }
    }
    return bytes;
}

}  // namespace

char* load_options_to_utf8(const EFI_LOADED_IMAGE_PROTOCOL* image, int* size_out) {
    const uint32_t length =
        measure_command_line(load_option_units(image->LoadOptions, image->LoadOptionsSize));

    char* boot_arguments = nullptr;
    if (allocate_pool(EfiLoaderData, length + 1, &boot_arguments) != EFI_SUCCESS) return nullptr;

    // The precision keeps the conversion within the units that were measured.
    bounded_format(boot_arguments, length + 1, "%.*ls", length, image->LoadOptions);
    *size_out = static_cast<int>(length + 1);
    return boot_arguments;
}

void load_options_hook_noop(const void** /*options*/, uint32_t* /*options_bytes*/) {}

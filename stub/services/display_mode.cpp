#include "stub/services/display_mode.h"

#include <optional>
#include <utility>

#include "stub/runtime/console.h"
#include "stub/runtime/display_request.h"
#include "stub/runtime/firmware.h"
#include "stub/services/pixel_format.h"

namespace {

constexpr uint32_t LISTING_PAUSE_MICROSECONDS = 10'000'000;

using mode_information = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION;

// An output's modes, as they stood when the choice began.
struct mode_list {
    EFI_GRAPHICS_OUTPUT_PROTOCOL* output;
    uint32_t current;
    uint32_t count;

    [[nodiscard]] const mode_information& current_mode() const { return *output->Mode->Info; }

    [[nodiscard]] std::optional<mode_information> query(uint32_t number) const {
        mode_information* buffer = nullptr;
        UINTN bytes = 0;
        if (output->QueryMode(output, number, &bytes, &buffer) != EFI_SUCCESS) return {};
        const mode_information mode = *buffer;
        free_pool(buffer);
        return mode;
    }

    // A mode that is worth switching to: not the current one, and usable.
    [[nodiscard]] std::optional<mode_information> alternative(uint32_t number) const {
        if (number == current) return {};
        const std::optional mode = query(number);
        return mode && is_usable(*mode) ? mode : std::nullopt;
    }
};

uint8_t depth_of(const mode_information& mode) {
    return pixel_format_depth(mode.PixelFormat, mode.PixelInformation);
}

uint32_t numbered_mode(const mode_list& modes) {
    const uint32_t wanted = display_request.mode_or_width;
    if (wanted == modes.current) return wanted;

    if (wanted >= modes.count) {
        stub_log(SEVERITY_ERROR "ERROR: Requested mode is invalid\n");
    } else if (const std::optional mode = modes.query(wanted); !mode) {
        stub_log(SEVERITY_ERROR "ERROR: Couldn't get mode information\n");
    } else if (!is_usable(*mode)) {
        stub_log(SEVERITY_ERROR "ERROR: Invalid PixelFormat\n");
    } else {
        return wanted;
    }
    return modes.current;
}

bool has_wanted_resolution(const mode_information& mode) {
    const display_request_record& request = display_request;
    return mode.HorizontalResolution == request.mode_or_width &&
           mode.VerticalResolution == request.wanted_height &&
           (request.wanted_format == ANY_PIXEL_FORMAT ||
            request.wanted_format == static_cast<int32_t>(mode.PixelFormat)) &&
           (request.wanted_depth == ANY_PIXEL_DEPTH || request.wanted_depth == depth_of(mode));
}

uint32_t matching_mode(const mode_list& modes) {
    if (has_wanted_resolution(modes.current_mode())) return modes.current;
    for (uint32_t number = 0; number < modes.count; ++number) {
        const std::optional mode = modes.alternative(number);
        if (mode && has_wanted_resolution(*mode)) return number;
    }
    stub_log(SEVERITY_ERROR "ERROR: Couldn't find requested mode\n");
    return modes.current;
}

std::pair<uint32_t, uint8_t> area_then_depth(const mode_information& mode) {
    return {mode.HorizontalResolution * mode.VerticalResolution, depth_of(mode)};
}

uint32_t largest_mode(const mode_list& modes) {
    uint32_t best = modes.current;
    std::pair best_rank = area_then_depth(modes.current_mode());
    for (uint32_t number = 0; number < modes.count; ++number) {
        const std::optional mode = modes.alternative(number);
        if (mode && area_then_depth(*mode) > best_rank) {
            best = number;
            best_rank = area_then_depth(*mode);
        }
    }
    return best;
}

const char* format_text(EFI_GRAPHICS_PIXEL_FORMAT format) {
    switch (format) {
    case PixelRedGreenBlueReserved8BitPerColor:
        return "rgb";
    case PixelBlueGreenRedReserved8BitPerColor:
        return "bgr";
    case PixelBitMask:
        return "";
    case PixelBltOnly:
        return "blt";
    default:
        return "xxx";
    }
}

void list_modes(const mode_list& modes) {
    stub_log("Available graphics modes are 0-%u\n", modes.count - 1);
    console_write_utf8("  * = current mode\n  - = unusable mode\n");
    for (uint32_t number = 0; number < modes.count; ++number) {
        const std::optional mode = modes.query(number);
        if (!mode) continue;
        // With precision 0, a depth of 0 prints nothing.
        stub_log("Mode %3u %c%c: Resolution %ux%u-%s%.0hhu\n", number,
                 number == modes.current ? '*' : ' ', is_usable(*mode) ? ' ' : '-',
                 mode->HorizontalResolution, mode->VerticalResolution,
                 format_text(mode->PixelFormat),
                 mode->PixelFormat == PixelBitMask ? depth_of(*mode) : 0);
    }
}

void let_the_user_read() {
    console_write_utf8("\nPress any key to continue (or wait 10 seconds)\n");
    EFI_INPUT_KEY key{};
    const EFI_STATUS status = await_key_or_timeout(LISTING_PAUSE_MICROSECONDS, &key);
    if (status == EFI_SUCCESS || status == EFI_TIMEOUT) return;

    stub_log(SEVERITY_ERROR "ERROR: Unable to read key, continuing in 10 seconds\n");
    boot_services().Stall(LISTING_PAUSE_MICROSECONDS);
}

uint32_t requested_mode(const mode_list& modes) {
    switch (display_request.request_kind) {
    case DISPLAY_REQUEST_MODE_NUMBER:
        return numbered_mode(modes);
    case DISPLAY_REQUEST_RESOLUTION:
        return matching_mode(modes);
    case DISPLAY_REQUEST_LARGEST:
        return largest_mode(modes);
    case DISPLAY_REQUEST_LISTING:
        list_modes(modes);
        let_the_user_read();
        return modes.current;
    default:
        return modes.current;
    }
}

}  // namespace

void apply_display_request(EFI_GRAPHICS_OUTPUT_PROTOCOL* output) {
    const uint32_t target = requested_mode({output, output->Mode->Mode, output->Mode->MaxMode});
    if (target != output->Mode->Mode && output->SetMode(output, target) != EFI_SUCCESS) {
        stub_log(SEVERITY_ERROR "ERROR: Failed to set requested mode\n");
    }
}

#include "stub/services/framebuffer.h"

#include <climits>

#include "scope_guard.h"
#include "stub/runtime/configuration_table.h"
#include "stub/runtime/firmware.h"
#include "stub/services/display_mode.h"
#include "stub/services/pixel_format.h"

namespace {

constexpr EFI_PIXEL_BITMASK RGB_MASKS{0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000};
constexpr EFI_PIXEL_BITMASK BGR_MASKS{0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};

// The first usable output that shows the console, or else the first usable one.
EFI_GRAPHICS_OUTPUT_PROTOCOL* choose_output(std::span<const EFI_HANDLE> handles,
                                            const EFI_GUID& gop_guid) {
    EFI_GRAPHICS_OUTPUT_PROTOCOL* first_usable = nullptr;
    for (EFI_HANDLE handle : handles) {
        EFI_GRAPHICS_OUTPUT_PROTOCOL* output = nullptr;
        if (handle_protocol(handle, gop_guid, &output) != EFI_SUCCESS) continue;
        if (!is_usable(*output->Mode->Info)) continue;

        void* tag = nullptr;
        if (handle_protocol(handle, EFI_CONSOLE_OUT_DEVICE_GUID, &tag) == EFI_SUCCESS) {
            return output;
        }
        if (first_usable == nullptr) first_usable = output;
    }
    return first_usable;
}

const EFI_PIXEL_BITMASK& masks_of(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& mode) {
    if (mode.PixelFormat == PixelBitMask) return mode.PixelInformation;
    return mode.PixelFormat == PixelRedGreenBlueReserved8BitPerColor ? RGB_MASKS : BGR_MASKS;
}

void describe(framebuffer_record& record, const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE& state) {
    const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& mode = *state.Info;
    record.video_kind = VIDEO_KIND_FIRMWARE_FB;
    record.width_px = static_cast<uint16_t>(mode.HorizontalResolution);
    record.height_px = static_cast<uint16_t>(mode.VerticalResolution);
    record.base_low = static_cast<uint32_t>(state.FrameBufferBase);
    record.base_high = static_cast<uint32_t>(state.FrameBufferBase >> 32);
    record.page_count = 1;
    record.feature_bits = FB_FEATURE_FILLED | (record.base_high != 0 ? FB_FEATURE_WIDE_BASE : 0);

    const EFI_PIXEL_BITMASK& masks = masks_of(mode);
    split_colour_mask(masks.RedMask, &record.red_lsb, &record.red_bits);
    split_colour_mask(masks.GreenMask, &record.green_lsb, &record.green_bits);
    split_colour_mask(masks.BlueMask, &record.blue_lsb, &record.blue_bits);
    split_colour_mask(masks.ReservedMask, &record.pad_lsb, &record.pad_bits);

    record.pixel_depth = static_cast<uint16_t>(record.red_bits + record.green_bits +
                                               record.blue_bits + record.pad_bits);
    record.line_bytes =
        static_cast<uint16_t>(mode.PixelsPerScanLine * record.pixel_depth / CHAR_BIT);
    record.buffer_bytes = uint32_t{record.line_bytes} * record.height_px;
}

}  // namespace

framebuffer_record* create_framebuffer_table() {
    framebuffer_record* record = nullptr;
    if (allocate_pool(EfiRuntimeServicesData, sizeof *record, &record) != EFI_SUCCESS) {
        return nullptr;
    }

    *record = {};
    if (install_table(FRAMEBUFFER_RECORD_GUID, record) == EFI_SUCCESS) return record;
    free_pool(record);
    return nullptr;
}

EFI_STATUS configure_display(framebuffer_record* record, const EFI_GUID* gop_guid,
                             UINTN handle_bytes) {
    EFI_HANDLE* handles = nullptr;
    EFI_STATUS status = allocate_pool(EfiLoaderData, handle_bytes, &handles);
    if (status != EFI_SUCCESS) return status;
    const scope_guard release_handles{[&] { free_pool(handles); }};

    status = locate_handles(*gop_guid, &handle_bytes, handles);
    if (status != EFI_SUCCESS) return status;

    EFI_GRAPHICS_OUTPUT_PROTOCOL* output =
        choose_output(handle_list(handles, handle_bytes), *gop_guid);
    if (output == nullptr) return EFI_NOT_FOUND;

    apply_display_request(output);
    describe(*record, *output->Mode);
    return EFI_SUCCESS;
}

void destroy_framebuffer_table(framebuffer_record* record) {
    if (record != nullptr) withdraw_table(FRAMEBUFFER_RECORD_GUID, record);
}

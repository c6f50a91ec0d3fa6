#include "stub/services/pixel_format.h"

#include <bit>

void split_colour_mask(uint32_t mask, uint8_t* lsb_out, uint8_t* bits_out) {
    *lsb_out = static_cast<uint8_t>(mask == 0 ? 0 : std::countr_zero(mask));
    *bits_out = static_cast<uint8_t>(std::bit_width(mask) - *lsb_out);
}

uint8_t pixel_format_depth(EFI_GRAPHICS_PIXEL_FORMAT format, const EFI_PIXEL_BITMASK& masks) {
    if (format != PixelBitMask) return FIXED_FORMAT_DEPTH;

    uint8_t lsb = 0;
    uint8_t bits = 0;
    split_colour_mask(masks.RedMask | masks.GreenMask | masks.BlueMask | masks.ReservedMask, &lsb,
                      &bits);
    return bits;
}

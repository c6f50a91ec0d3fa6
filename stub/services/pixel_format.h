// From the firmware's description of a pixel to bit counts.
#pragma once

#include <cstdint>

#include "uefi/graphics_output.h"

constexpr uint8_t FIXED_FORMAT_DEPTH = 32;

// Whether the mode has a frame buffer that the kernel can draw in.
constexpr bool is_usable(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& mode) {
    return mode.PixelFormat < PixelBltOnly;
}

// The span from the lowest to the highest set bit, holes included; 0 and 0 for no bits.
void split_colour_mask(uint32_t mask, uint8_t* lsb_out, uint8_t* bits_out);

// For PixelBitMask, the span of all four masks together.
uint8_t pixel_format_depth(EFI_GRAPHICS_PIXEL_FORMAT format, const EFI_PIXEL_BITMASK& masks);

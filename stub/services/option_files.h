#pragma once

#include <cstdint>

#include "uefi/loaded_image.h"

// Reads each file that the load options name behind `option`, from the image's own volume, and
// joins them in one run of pages: at or below `soft_limit` if there is room, else `hard_limit`.
// The address is 0 when no file gave a byte. A failure prints its message, holds nothing and
// leaves the outputs alone.
EFI_STATUS load_option_named_files(const EFI_LOADED_IMAGE_PROTOCOL* image, const char16_t* option,
                                   uint32_t option_bytes, uintptr_t soft_limit,
                                   uintptr_t hard_limit, uintptr_t* addr_out, uint32_t* bytes_out);

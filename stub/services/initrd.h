#pragma once

#include <cstdint>

#include "uefi/loaded_image.h"

// Loads the initrd that the starter of this image offers through load-file 2 into pages at or
// below `hard_limit`. None on offer is a success, with address and size 0. A failure holds
// nothing and leaves the outputs alone. Neither `image` nor `soft_limit` has any effect.
EFI_STATUS fetch_initrd_via_load_file2(const EFI_LOADED_IMAGE_PROTOCOL* image, uintptr_t* addr_out,
                                       uint32_t* bytes_out, uintptr_t soft_limit,
                                       uintptr_t hard_limit);

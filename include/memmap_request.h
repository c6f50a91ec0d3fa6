#pragma once

#include "uefi/memory.h"

// Where a memory-map snapshot puts its results.
struct memmap_request {
    EFI_MEMORY_DESCRIPTOR** map_out;
    UINTN* map_bytes_out;
    UINTN* descriptor_size_out;
    uint32_t* descriptor_version_out;  // May be null.
    UINTN* map_key_out;                // May be null.
    UINTN* buffer_bytes_out;
};

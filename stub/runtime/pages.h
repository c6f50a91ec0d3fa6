// Pages of EfiLoaderData, by byte count. An address is written only on success.
#pragma once

#include <cstdint>

#include "uefi/memory.h"

constexpr uintptr_t HIGHEST_ADDRESS = 0xffffffff;

constexpr uint32_t page_count(uint32_t bytes) {
    return bytes == 0 ? 0 : (bytes - 1) / EFI_PAGE_SIZE + 1;
}

// Pages whose last byte lies at or below `max_addr`.
EFI_STATUS claim_pages_below(uint32_t bytes, uintptr_t* addr_out, uintptr_t max_addr);

// Does nothing for 0 bytes.
void free_claimed_pages(uint32_t bytes, uintptr_t addr);

// The first free memory in the firmware's map order that holds the bytes at a multiple of `align`
// (a power of two), at or above `min_addr` and below 4 GiB; else EFI_NOT_FOUND.
EFI_STATUS allocate_lowest_fit(uint32_t bytes, uint32_t align, uintptr_t* addr_out,
                               uintptr_t min_addr);

// Copies the block at *image_addr into new pages, at `preferred_addr` or else in the lowest fit,
// and stores their address there. No step of the boot needs it.
EFI_STATUS move_image_to_allocation(uintptr_t* image_addr, uint32_t image_bytes,
                                    uint32_t alloc_bytes, uintptr_t preferred_addr, uint32_t align,
                                    uintptr_t min_addr);

#include "stub/runtime/pages.h"

#include <algorithm>
#include <cstring>

#include "alignment.h"
#include "scope_guard.h"
#include "stub/runtime/console.h"
#include "stub/runtime/firmware.h"
#include "stub/runtime/memory_map.h"

namespace {

constexpr uint64_t ADDRESS_SPACE_END = uint64_t{HIGHEST_ADDRESS} + 1;

EFI_STATUS claim_pages(EFI_ALLOCATE_TYPE how, EFI_PHYSICAL_ADDRESS address, uint32_t bytes,
                       uintptr_t* addr_out) {
    const EFI_STATUS status =
        boot_services().AllocatePages(how, EfiLoaderData, page_count(bytes), &address);
    if (status == EFI_SUCCESS) *addr_out = static_cast<uintptr_t>(address);
    return status;
}

// The kernel could never give back memory that it lives in, so none that may be unplugged.
bool is_free_for_good(const EFI_MEMORY_DESCRIPTOR& region) {
    return region.Type == EfiConventionalMemory &&
           (region.Attribute & EFI_MEMORY_HOT_PLUGGABLE) == 0;
}

}  // namespace

EFI_STATUS claim_pages_below(uint32_t bytes, uintptr_t* addr_out, uintptr_t max_addr) {
    const uint32_t last_byte = align_down(static_cast<uint32_t>(max_addr + 1), EFI_PAGE_SIZE) - 1;
    return claim_pages(AllocateMaxAddress, last_byte, bytes, addr_out);
}

void free_claimed_pages(uint32_t bytes, uintptr_t addr) {
    if (bytes != 0) boot_services().FreePages(addr, page_count(bytes));
}

EFI_STATUS allocate_lowest_fit(uint32_t bytes, uint32_t align, uintptr_t* addr_out,
                               uintptr_t min_addr) {
    EFI_MEMORY_DESCRIPTOR* map = nullptr;
    UINTN map_bytes = 0;
    UINTN descriptor_size = 0;
    UINTN buffer_bytes = 0;
    const memmap_request request{&map,    &map_bytes, &descriptor_size,
                                 nullptr, nullptr,    &buffer_bytes};
    const EFI_STATUS status = snapshot_memory_map(&request);
    if (status != EFI_SUCCESS) return status;
    const scope_guard release_map{[&] { free_pool(map); }};

    const uint64_t size = uint64_t{page_count(bytes)} * EFI_PAGE_SIZE;
    for (const EFI_MEMORY_DESCRIPTOR& region : memory_map_view{request}) {
        if (!is_free_for_good(region)) continue;

        const uint64_t start = align_up(std::max<uint64_t>(region.PhysicalStart, min_addr),
                                        std::max(align, EFI_PAGE_SIZE));
        const uint64_t end =
            std::min(region.PhysicalStart + region_bytes(region), ADDRESS_SPACE_END);
        if (start + size > end) continue;
        if (claim_pages(AllocateAddress, start, bytes, addr_out) == EFI_SUCCESS) return EFI_SUCCESS;
    }
    return EFI_NOT_FOUND;
}

EFI_STATUS move_image_to_allocation(uintptr_t* image_addr, uint32_t image_bytes,
                                    uint32_t alloc_bytes, uintptr_t preferred_addr, uint32_t align,
                                    uintptr_t min_addr) {
    if (image_addr == nullptr || image_bytes == 0 || image_bytes > alloc_bytes) {
        return EFI_INVALID_PARAMETER;
    }

    uintptr_t new_addr = 0;
    EFI_STATUS status = claim_pages(AllocateAddress, preferred_addr, alloc_bytes, &new_addr);
    if (status != EFI_SUCCESS) {
        status = allocate_lowest_fit(alloc_bytes, align, &new_addr, min_addr);
    }
    if (status != EFI_SUCCESS) {
        return log_failure(status,
                           SEVERITY_ERROR "ERROR: Failed to allocate usable memory for kernel.\n");
    }

    memcpy(reinterpret_cast<void*>(new_addr), reinterpret_cast<const void*>(*image_addr),
           image_bytes);
    *image_addr = new_addr;
    return EFI_SUCCESS;
}

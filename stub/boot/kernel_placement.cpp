#include "stub/boot/kernel_placement.h"

#include "alignment.h"
#include "image_layout.h"
#include "start_up.h"
#include "stub/runtime/console.h"
#include "stub/runtime/pages.h"

static_assert(KERNEL_RESERVE_OFFSET + SECTION_MAP_SIZE <= KERNEL_LOAD_OFFSET,
              "section_map must lie inside the reserve");

EFI_STATUS place_kernel_region(kernel_placement* placement_out) {
    constexpr uint32_t ALLOCATION_BYTES = KERNEL_RESERVE_SIZE + RAM_BASE_ALIGN;

    uintptr_t dram = 0;
    const EFI_STATUS status = inflated_size_trailer > KERNEL_ROOM_UNDER_UEFI
                                  ? EFI_OUT_OF_RESOURCES
                                  : allocate_lowest_fit(ALLOCATION_BYTES, EFI_PAGE_SIZE, &dram, 0);
    if (status != EFI_SUCCESS) {
        return log_failure(
            status, SEVERITY_ERROR "ERROR: Unable to allocate memory for uncompressed kernel.\n");
    }

    // Nothing is written below the reserve, so the base may lie a little below the allocation.
    uintptr_t kernel_base = align_down(dram, RAM_BASE_ALIGN);
    if (dram - kernel_base > KERNEL_RESERVE_OFFSET) {
        kernel_base += RAM_BASE_ALIGN;
        stub_log(SEVERITY_INFO "Free memory starts at 0x%lx, setting kernel_base to 0x%lx\n",
                 static_cast<uint32_t>(dram), static_cast<uint32_t>(kernel_base));
    }

    const uintptr_t reserve_addr = kernel_base + KERNEL_RESERVE_OFFSET;
    const auto head_bytes = static_cast<uint32_t>(reserve_addr - dram);
    free_claimed_pages(head_bytes, dram);
    free_claimed_pages(RAM_BASE_ALIGN - head_bytes, reserve_addr + KERNEL_RESERVE_SIZE);

    *placement_out = {.kernel_destination = kernel_base + KERNEL_LOAD_OFFSET,
                      .destination_bytes = 0,
                      .reserve_addr = reserve_addr,
                      .reserve_bytes = KERNEL_RESERVE_SIZE};
    stub_log(SEVERITY_DEBUG "DEBUG: image addr == 0x%lx, reserve_addr == 0x%lx\n",
             static_cast<uint32_t>(placement_out->kernel_destination),
             static_cast<uint32_t>(reserve_addr));
    return EFI_SUCCESS;
}

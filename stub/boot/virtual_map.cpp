#include "stub/boot/virtual_map.h"

#include <cstring>

#include "alignment.h"
#include "option_flags.h"
#include "stub/runtime/firmware.h"

bool pe_data_non_executable = false;

namespace {

// The kernel may map runtime regions with pages or blocks of these sizes.
constexpr uint64_t LARGE_PAGE = 0x10000;
constexpr uint64_t BLOCK = 0x200000;

uint64_t take_virtual_address(uint64_t& base, const EFI_MEMORY_DESCRIPTOR& region) {
    const uint64_t lead = region.PhysicalStart % LARGE_PAGE;
    const uint64_t span = lead + region_bytes(region);
    const bool suits_blocks = region.PhysicalStart % BLOCK == 0 && span >= BLOCK;

    const uint64_t start = align_up(base, suits_blocks ? BLOCK : LARGE_PAGE);
    base = start + span;
    return start + lead;
}

}  // namespace

void assign_runtime_virtual_addresses(memory_map_view map, std::span<std::byte> virtual_map_out,
                                      int32_t* count) {
    *count = 0;
    uint64_t base = runtime_virtual_base;
    for (EFI_MEMORY_DESCRIPTOR& region : map) {
        if (!is_runtime(region)) continue;
        region.VirtualStart = region.PhysicalStart;
        if (virtual_map_disabled) continue;
        if (!pe_data_non_executable) region.VirtualStart = take_virtual_address(base, region);

        if (virtual_map_out.size() < map.descriptor_size()) {
            *count = VIRTUAL_MAP_OVERFLOW;
            return;
        }
        memcpy(virtual_map_out.data(), &region, map.descriptor_size());
        virtual_map_out = virtual_map_out.subspan(map.descriptor_size());
        ++*count;
    }
}

void apply_virtual_address_map(memory_map_view final_map, uint32_t descriptor_version,
                               EFI_MEMORY_DESCRIPTOR* virtual_map, int32_t count) {
    const UINTN descriptor_size = final_map.descriptor_size();
    if (count != VIRTUAL_MAP_OVERFLOW &&
        runtime_services().SetVirtualAddressMap(static_cast<UINTN>(count) * descriptor_size,
                                                descriptor_size, descriptor_version,
                                                virtual_map) == EFI_SUCCESS) {
        return;
    }
    for (EFI_MEMORY_DESCRIPTOR& region : final_map) {
        if (is_runtime(region)) region.VirtualStart = 0;
    }
}

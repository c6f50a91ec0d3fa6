// The virtual addresses at which the kernel will call the firmware's runtime services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "stub/runtime/memory_map.h"

constexpr uint64_t runtime_virtual_base = 0x20000000;

// Firmware that sets this may list one runtime image as several regions, whose distances must be
// kept: they are then mapped one to one.
extern bool pe_data_non_executable;

// In place of a count: the virtual map's buffer is too small for the runtime regions.
constexpr int32_t VIRTUAL_MAP_OVERFLOW = -1;

// Sets VirtualStart in each runtime region of `map`, and copies these regions to `virtual_map_out`
// unless virtual_map_disabled. Calls no firmware service.
void assign_runtime_virtual_addresses(memory_map_view map, std::span<std::byte> virtual_map_out,
                                      int32_t* count);

// Hands the virtual map to the firmware. If that refuses, or after an overflow, VirtualStart
// becomes 0 in each runtime region of `final_map`, which tells the kernel that none is mapped.
void apply_virtual_address_map(memory_map_view final_map, uint32_t descriptor_version,
                               EFI_MEMORY_DESCRIPTOR* virtual_map, int32_t count);

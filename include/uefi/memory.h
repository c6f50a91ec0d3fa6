#pragma once

#include "uefi/base.h"

constexpr uint32_t EFI_PAGE_SIZE = 0x1000;

enum EFI_ALLOCATE_TYPE : uint32_t {
    AllocateMaxAddress = 1,
    AllocateAddress = 2,
};

enum EFI_MEMORY_TYPE : uint32_t {
    EfiLoaderData = 2,
    EfiRuntimeServicesData = 6,
    EfiConventionalMemory = 7,
    EfiACPIReclaimMemory = 9,
};

constexpr uint64_t EFI_MEMORY_HOT_PLUGGABLE = uint64_t{1} << 20;
constexpr uint64_t EFI_MEMORY_RUNTIME = uint64_t{1} << 63;

// A map's entries may be larger than this: step by the size that GetMemoryMap reports.
struct EFI_MEMORY_DESCRIPTOR {
    EFI_MEMORY_TYPE Type;
    EFI_PHYSICAL_ADDRESS PhysicalStart;
    EFI_VIRTUAL_ADDRESS VirtualStart;
    uint64_t NumberOfPages;
    uint64_t Attribute;
};
static_assert(sizeof(EFI_MEMORY_DESCRIPTOR) == 40);

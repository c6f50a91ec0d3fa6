#pragma once

#include <cstdint>

#include "uefi/base.h"

struct kernel_placement {
    uintptr_t kernel_destination;
    uint32_t destination_bytes;  // Always 0: the destination lies inside the reserve.
    uintptr_t reserve_addr;
    uint32_t reserve_bytes;
};

// Reserves the memory that the start-up code will inflate the kernel into, once boot services are
// gone. A failure prints its message, holds nothing and writes nothing.
EFI_STATUS place_kernel_region(kernel_placement* placement_out);

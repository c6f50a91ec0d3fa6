// What the UEFI stub needs of the start-up code and of the image around it.
#pragma once

#include <cstdint>

#include "alignment.h"

extern "C" {

// Inflates the kernel to `kernel_destination` and enters it. Boot services must be gone.
[[noreturn]] void start_from_uefi(uintptr_t kernel_destination, const void* tree,
                                  uint32_t tree_bytes);

// The kernel's size, right behind the payload. Nothing in the image writes it.
extern unaligned<uint32_t> inflated_size_trailer;
}

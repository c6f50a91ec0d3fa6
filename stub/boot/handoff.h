#pragma once

#include <cstdint>

#include "uefi/base.h"

// The stub's last work under the firmware: builds the kernel's tree in new pages, whose address
// goes to *tree_io, exits boot services and sets the virtual address map. After EFI_SUCCESS the
// only way on is into the kernel. A failure prints its messages and releases those pages.
EFI_STATUS prepare_handoff_tree_and_exit(EFI_HANDLE image, uintptr_t* tree_io, uint64_t initrd_addr,
                                         uint64_t initrd_bytes, const char* boot_arguments,
                                         const void* given_tree, uint32_t given_bytes);

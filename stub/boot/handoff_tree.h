// The device tree that the kernel receives.
#pragma once

#include <cstdint>

#include "memmap_request.h"

constexpr uint32_t HANDOFF_TREE_SIZE = 0x200000;

// The firmware's own tree and its totalsize; or null, with a message if its header is bad.
const void* tree_from_configuration_table(uint32_t* bytes_out);

// Fills HANDOFF_TREE_SIZE bytes at `tree` with a copy of `given_tree`, or with an empty tree if
// that is null. `given_bytes` is 0 when the size is not known.
bool open_handoff_tree(void* tree, const void* given_tree, uint32_t given_bytes);

// Writes /chosen, with placeholders for the final memory map, and packs the tree.
bool complete_handoff_tree(void* tree, const char* boot_arguments, uint64_t initrd_addr,
                           uint64_t initrd_bytes);

// Overwrites the placeholders in place.
bool record_memory_map(void* tree, const memmap_request& final_map);

#pragma once

#include <cstdint>

// Both routines run before pointer_table is fixed up and image_bss is zeroed: no globals.

// The first cell of a property of the root node, or 1 when there is none.
uint32_t read_root_cell_count(const void* tree, const char* name);

// The candidate, unless `tree` is a device tree with memory banks and none of them holds it: then
// the lowest bank base, rounded up to RAM_BASE_ALIGN. `tree` may be null or any other block.
extern "C" uint32_t resolve_ram_base(uint32_t candidate, const void* tree);

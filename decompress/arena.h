// The XZ decoder's memory: a bump allocator that is empty again once every block is released.
#pragma once

#include <cstdint>

extern "C" {

// A 4-byte aligned block, not cleared, that ends strictly below arena_end; or null.
void* arena_alloc(int32_t size);

void arena_release(void* block);
}

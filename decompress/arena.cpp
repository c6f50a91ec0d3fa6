#include "decompress/arena.h"

#include "alignment.h"
#include "pointer_table.h"

void* arena_alloc(int32_t size) {
    if (size < 0) return nullptr;

    uintptr_t& cursor = *pointer_table.arena_cursor;
    const uintptr_t block =
        align_up(cursor != 0 ? cursor : *pointer_table.arena_start, sizeof(uint32_t));
    cursor = block + static_cast<uintptr_t>(size);
    if (cursor >= *pointer_table.arena_end) return nullptr;

    ++*pointer_table.arena_live_count;
    return reinterpret_cast<void*>(block);
}

void arena_release(void* /*block*/) {
    if (--*pointer_table.arena_live_count == 0) {
        *pointer_table.arena_cursor = *pointer_table.arena_start;
    }
}

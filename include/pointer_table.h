#pragma once

#include <array>
#include <cstdint>

using error_callback = void (*)(const char* message);
using crc32_table = std::array<uint32_t, 256>;

// The decompressor's only way to its globals and the payload. image/data.S stores the link-time
// addresses in this order, and start_fixup_and_unpack turns them into run addresses.
struct pointer_table_words {
    const uint8_t* payload_end;
    uintptr_t* arena_cursor;
    const uint8_t* payload_start;
    int32_t* arena_live_count;
    crc32_table* crc32_lookup_table;
    uintptr_t* arena_end;
    error_callback halt_with_message;
    uintptr_t* output_base;
    uint32_t* machine_number;
    uintptr_t* arena_start;
};

extern "C" pointer_table_words pointer_table;

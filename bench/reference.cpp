// XZ Embedded with the plainest support that it can run on. bench.py counts the instructions from
// reference_start to reference_succeeded.

#include <array>
#include <cstdint>

#include <xz.h>

#include "decompress/arena.h"
#include "image_layout.h"

#define STACK_TOP "0x40400000"

// bench.py puts the length of the stream here, and the stream behind it.
constexpr uintptr_t STREAM_ADDRESS = 0x40400000;
constexpr uintptr_t OUTPUT_ADDRESS = 0x50000000;

namespace {

std::array<uint32_t, 256> crc_table;
std::array<uint64_t, ARENA_SIZE / sizeof(uint64_t)> heap;
size_t heap_used = 0;

}  // namespace

void* arena_alloc(int32_t size) {
    void* block = &heap[heap_used];
    heap_used += static_cast<size_t>(size) / sizeof(uint64_t) + 1;
    return block;
}

void arena_release(void* /*block*/) {}

void xz_crc32_init() {
    for (uint32_t byte = 0; byte < crc_table.size(); ++byte) {
        uint32_t entry = byte;
        for (int bit = 0; bit < 8; ++bit) entry = (entry >> 1) ^ (0xedb88320 & -(entry & 1));
        crc_table[byte] = entry;
    }
}

uint32_t xz_crc32(const uint8_t* buf, size_t size, uint32_t crc) {
    crc = ~crc;
    while (size-- > 0) crc = crc_table[(crc ^ *buf++) & 0xff] ^ (crc >> 8);
    return ~crc;
}

extern "C" [[gnu::naked, gnu::noinline]] void reference_succeeded() {
    asm("b .");
}

extern "C" [[gnu::used]] void reference_main() {
    const auto* length = reinterpret_cast<const uint32_t*>(STREAM_ADDRESS);
    xz_buf buffer{.in = reinterpret_cast<const uint8_t*>(length + 1),
                  .in_pos = 0,
                  .in_size = *length,
                  .out = reinterpret_cast<uint8_t*>(OUTPUT_ADDRESS),
                  .out_pos = 0,
                  .out_size = UINT32_MAX};
    xz_crc32_init();
    if (xz_dec_run(xz_dec_init(XZ_SINGLE, 0), &buffer) == XZ_STREAM_END) reference_succeeded();
}

extern "C" [[gnu::naked]] void reference_start() {
    asm("ldr sp, =" STACK_TOP "\n bl reference_main\n b .\n .ltorg");
}

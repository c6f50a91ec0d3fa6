// The CRC-32 that XZ Embedded leaves to its user. Every byte of the kernel passes through here.

#include <bit>

#include <xz.h>

#include "pointer_table.h"

namespace {

constexpr uint32_t CRC32_POLYNOMIAL = 0xedb88320;

using aliasing_word [[gnu::may_alias]] = uint32_t;
static_assert(std::endian::native == std::endian::little);

// Shifts out the low byte, which the caller has already combined with the input.
uint32_t shift_byte(const crc32_table& table, uint32_t crc) {
    return table[crc & 0xff] ^ (crc >> 8);
}

}  // namespace

void xz_crc32_init() {
    uint32_t byte = 0;
    for (uint32_t& entry : *pointer_table.crc32_lookup_table) {
        uint32_t remainder = byte++;
        for (int bit = 0; bit < 8; ++bit) {
            remainder = (remainder >> 1) ^ ((remainder & 1) != 0 ? CRC32_POLYNOMIAL : 0);
        }
        entry = remainder;
    }
}

uint32_t xz_crc32(const uint8_t* buf, size_t size, uint32_t crc) {
    const crc32_table& table = *pointer_table.crc32_lookup_table;
    crc = ~crc;

    if (reinterpret_cast<uintptr_t>(buf) % sizeof(aliasing_word) == 0) {
        for (; size >= sizeof(aliasing_word); size -= sizeof(aliasing_word)) {
            crc ^= *reinterpret_cast<const aliasing_word*>(buf);
            crc = shift_byte(table, shift_byte(table, shift_byte(table, shift_byte(table, crc))));
            buf += sizeof(aliasing_word);
        }
    }
    while (size-- > 0) crc = shift_byte(table, crc ^ *buf++);
    return ~crc;
}

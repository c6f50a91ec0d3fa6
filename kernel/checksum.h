#pragma once

#include <cstdint>
#include <span>

// Adler-32, for whoever reads the report to compare with the file that went in.
inline uint32_t checksum(std::span<const uint8_t> bytes) {
    constexpr uint32_t MODULUS = 65521;
    uint32_t sum = 1;
    uint32_t sum_of_sums = 0;
    for (const uint8_t byte : bytes) {
        sum += byte;
        if (sum >= MODULUS) sum -= MODULUS;
        sum_of_sums += sum;
        if (sum_of_sums >= MODULUS) sum_of_sums -= MODULUS;
    }
    return sum_of_sums << 16 | sum;
}

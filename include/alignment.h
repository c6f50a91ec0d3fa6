// Rounding to a power of two, and reading values that lie at any address.
#pragma once

#include <concepts>
#include <type_traits>

template <std::unsigned_integral T>
constexpr T align_down(T value, std::type_identity_t<T> alignment) {
    return value & ~(alignment - 1);
}

// Wraps to 0 above the type's last multiple of the alignment.
template <std::unsigned_integral T>
constexpr T align_up(T value, std::type_identity_t<T> alignment) {
    return align_down<T>(value + (alignment - 1), alignment);
}

// A T that the compiler reads byte by byte, as a strict-alignment core demands.
template <typename T>
struct [[gnu::packed, gnu::may_alias]] unaligned {
    T value;

    constexpr operator T() const {
        return value;
    }
};

template <typename T>
T load_unaligned(const void* address) {
    return static_cast<const unaligned<T>*>(address)->value;
}

// The basic types and status codes of UEFI.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

using UINTN = uintptr_t;
using BOOLEAN = bool;
using EFI_HANDLE = void*;
using EFI_EVENT = void*;
using EFI_PHYSICAL_ADDRESS = uint64_t;
using EFI_VIRTUAL_ADDRESS = uint64_t;

// A member of a firmware table that only holds its place: the stub never uses it.
using unused_slot = void*;

constexpr UINTN EFI_ERROR_BIT = ~(~UINTN{0} >> 1);

enum EFI_STATUS : UINTN {
    EFI_SUCCESS = 0,
    EFI_LOAD_ERROR = EFI_ERROR_BIT | 1,
    EFI_INVALID_PARAMETER = EFI_ERROR_BIT | 2,
    EFI_UNSUPPORTED = EFI_ERROR_BIT | 3,
    EFI_BUFFER_TOO_SMALL = EFI_ERROR_BIT | 5,
    EFI_DEVICE_ERROR = EFI_ERROR_BIT | 7,
    EFI_OUT_OF_RESOURCES = EFI_ERROR_BIT | 9,
    EFI_NOT_FOUND = EFI_ERROR_BIT | 14,
    EFI_TIMEOUT = EFI_ERROR_BIT | 18,
};

struct EFI_GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    std::array<uint8_t, 8> Data4;
};
static_assert(sizeof(EFI_GUID) == 16);

inline bool operator==(const EFI_GUID& left, const EFI_GUID& right) {
    return memcmp(&left, &right, sizeof left) == 0;
}

// From the registry form, "12345678-1234-1234-1234-123456789abc".
consteval EFI_GUID guid(const char (&text)[37]) {
    auto field = [next = +text](int digits) mutable {
        uint32_t value = 0;
        for (; digits > 0; --digits, ++next) {
            if (*next == '-') ++next;
            value =
                value << 4 | static_cast<uint32_t>(*next <= '9' ? *next - '0' : *next - 'a' + 10);
        }
        return value;
    };
    EFI_GUID result{field(8), static_cast<uint16_t>(field(4)), static_cast<uint16_t>(field(4)), {}};
    for (uint8_t& byte : result.Data4) byte = static_cast<uint8_t>(field(2));
    return result;
}

struct EFI_TABLE_HEADER {
    uint64_t Signature;
    uint32_t Revision;
    uint32_t HeaderSize;
    uint32_t CRC32;
    uint32_t Reserved;
};

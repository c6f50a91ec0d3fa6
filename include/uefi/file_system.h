#pragma once

#include "uefi/base.h"

constexpr EFI_GUID EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID =
    guid("964e5b22-6459-11d2-8e39-00a0c969723b");
constexpr EFI_GUID EFI_FILE_INFO_ID = guid("09576e92-6d3f-11d2-8e39-00a0c969723b");

constexpr uint64_t EFI_FILE_MODE_READ = 1;
constexpr uint64_t EFI_FILE_DIRECTORY = 0x10;

using EFI_TIME = std::array<uint32_t, 4>;

// With room for a name of 255 units.
struct EFI_FILE_INFO {
    uint64_t Size;
    uint64_t FileSize;
    uint64_t PhysicalSize;
    EFI_TIME CreateTime;
    EFI_TIME LastAccessTime;
    EFI_TIME ModificationTime;
    uint64_t Attribute;
    std::array<char16_t, 256> FileName;
};
static_assert(sizeof(EFI_FILE_INFO) == 592);

struct EFI_FILE_PROTOCOL {
    uint64_t Revision;
    EFI_STATUS (*Open)(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle,
                       const char16_t* FileName, uint64_t OpenMode, uint64_t Attributes);
    EFI_STATUS (*Close)(EFI_FILE_PROTOCOL* This);
    unused_slot Delete;
    EFI_STATUS (*Read)(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, void* Buffer);
    unused_slot Write, GetPosition, SetPosition;
    EFI_STATUS (*GetInfo)(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType,
                          UINTN* BufferSize, void* Buffer);
};

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
    uint64_t Revision;
    EFI_STATUS (*OpenVolume)(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This, EFI_FILE_PROTOCOL** Root);
};

#pragma once

#include "uefi/base.h"
#include "uefi/device_path.h"

constexpr EFI_GUID EFI_LOAD_FILE2_PROTOCOL_GUID = guid("4006c0c1-fcb3-403e-996d-4a6c8724e06d");

struct EFI_LOAD_FILE2_PROTOCOL {
    EFI_STATUS (*LoadFile)(EFI_LOAD_FILE2_PROTOCOL* This, const EFI_DEVICE_PATH_PROTOCOL* FilePath,
                           BOOLEAN BootPolicy, UINTN* BufferSize, void* Buffer);
};

#pragma once

#include "uefi/base.h"

constexpr EFI_GUID EFI_LOADED_IMAGE_PROTOCOL_GUID = guid("5b1b31a1-9562-11d2-8e3f-00a0c969723b");

struct EFI_LOADED_IMAGE_PROTOCOL {
    uint32_t Revision;
    unused_slot ParentHandle, SystemTable;
    EFI_HANDLE DeviceHandle;
    unused_slot FilePath, Reserved;
    uint32_t LoadOptionsSize;
    const void* LoadOptions;
};

// The configuration tables of the firmware that the stub reads.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID EFI_DTB_TABLE_GUID = guid("b1b621d5-f19c-41a5-830b-d9152c69aae0");
constexpr EFI_GUID EFI_PROPERTIES_TABLE_GUID = guid("880aaca3-4adc-4a04-9079-b747340825e5");
constexpr EFI_GUID EFI_RT_PROPERTIES_TABLE_GUID = guid("eb66918a-7eef-402a-842e-931d21c38ae9");

constexpr uint64_t EFI_PROPERTIES_RUNTIME_MEMORY_PROTECTION_NON_EXECUTABLE_PE_DATA = 0x1;

struct EFI_PROPERTIES_TABLE {
    uint32_t Version;
    uint32_t Length;
    uint64_t MemoryProtectionAttribute;
};

constexpr uint32_t EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP = 0x80;

struct EFI_RT_PROPERTIES_TABLE {
    uint16_t Version;
    uint16_t Length;
    uint32_t RuntimeServicesSupported;
};

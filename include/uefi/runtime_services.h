#pragma once

#include "uefi/base.h"
#include "uefi/memory.h"

constexpr EFI_GUID EFI_GLOBAL_VARIABLE = guid("8be4df61-93ca-11d2-aa0d-00e098032b8c");

constexpr uint32_t EFI_VARIABLE_NON_VOLATILE = 0x1;

struct EFI_RUNTIME_SERVICES {
    EFI_TABLE_HEADER Hdr;
    unused_slot GetTime, SetTime, GetWakeupTime, SetWakeupTime;
    EFI_STATUS (*SetVirtualAddressMap)(UINTN MemoryMapSize, UINTN DescriptorSize,
                                       uint32_t DescriptorVersion,
                                       EFI_MEMORY_DESCRIPTOR* VirtualMap);
    unused_slot ConvertPointer;
    EFI_STATUS (*GetVariable)(const char16_t* VariableName, const EFI_GUID* VendorGuid,
                              uint32_t* Attributes, UINTN* DataSize, void* Data);
    unused_slot GetNextVariableName;
    EFI_STATUS (*SetVariable)(const char16_t* VariableName, const EFI_GUID* VendorGuid,
                              uint32_t Attributes, UINTN DataSize, const void* Data);
};

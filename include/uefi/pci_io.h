#pragma once

#include "uefi/base.h"

constexpr EFI_GUID EFI_PCI_IO_PROTOCOL_GUID = guid("4cf5b200-68b8-4ca5-9eec-b23e3f50029a");

enum EFI_PCI_IO_PROTOCOL_WIDTH : uint32_t { EfiPciIoWidthUint16 = 1 };

struct EFI_PCI_IO_PROTOCOL;

using EFI_PCI_IO_PROTOCOL_CONFIG = EFI_STATUS (*)(EFI_PCI_IO_PROTOCOL* This,
                                                  EFI_PCI_IO_PROTOCOL_WIDTH, uint32_t Offset,
                                                  UINTN Count, void* Buffer);

struct EFI_PCI_IO_PROTOCOL {
    unused_slot PollMem, PollIo;
    unused_slot MemRead, MemWrite, IoRead, IoWrite;
    struct {
        EFI_PCI_IO_PROTOCOL_CONFIG Read;
        EFI_PCI_IO_PROTOCOL_CONFIG Write;
    } Pci;
    unused_slot CopyMem, Map, Unmap, AllocateBuffer, FreeBuffer, Flush;
    EFI_STATUS (*GetLocation)(EFI_PCI_IO_PROTOCOL* This, UINTN* SegmentNumber, UINTN* BusNumber,
                              UINTN* DeviceNumber, UINTN* FunctionNumber);
};

#pragma once

#include <cstddef>

#include "uefi/base.h"
#include "uefi/device_path.h"
#include "uefi/memory.h"

constexpr uint32_t EVT_TIMER = 0x80000000;

enum EFI_TIMER_DELAY : uint32_t { TimerRelative = 2 };
enum EFI_LOCATE_SEARCH_TYPE : uint32_t { ByProtocol = 2 };

struct EFI_BOOT_SERVICES {
    EFI_TABLE_HEADER Hdr;
    unused_slot RaiseTPL, RestoreTPL;
    EFI_STATUS (*AllocatePages)(EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE, UINTN Pages,
                                EFI_PHYSICAL_ADDRESS* Memory);
    EFI_STATUS (*FreePages)(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
    EFI_STATUS (*GetMemoryMap)(UINTN* MemoryMapSize, EFI_MEMORY_DESCRIPTOR* MemoryMap,
                               UINTN* MapKey, UINTN* DescriptorSize, uint32_t* DescriptorVersion);
    EFI_STATUS (*AllocatePool)(EFI_MEMORY_TYPE, UINTN Size, void** Buffer);
    EFI_STATUS (*FreePool)(void* Buffer);
    EFI_STATUS (*CreateEvent)(uint32_t Type, UINTN NotifyTpl, void* NotifyFunction,
                              void* NotifyContext, EFI_EVENT* Event);
    EFI_STATUS (*SetTimer)(EFI_EVENT, EFI_TIMER_DELAY, uint64_t TriggerTime);
    EFI_STATUS (*WaitForEvent)(UINTN NumberOfEvents, const EFI_EVENT* Event, UINTN* Index);
    unused_slot SignalEvent;
    EFI_STATUS (*CloseEvent)(EFI_EVENT);
    unused_slot CheckEvent;
    unused_slot InstallProtocolInterface, ReinstallProtocolInterface, UninstallProtocolInterface;
    EFI_STATUS (*HandleProtocol)(EFI_HANDLE, const EFI_GUID* Protocol, void** Interface);
    unused_slot Reserved, RegisterProtocolNotify;
    EFI_STATUS (*LocateHandle)(EFI_LOCATE_SEARCH_TYPE, const EFI_GUID* Protocol, void* SearchKey,
                               UINTN* BufferSize, EFI_HANDLE* Buffer);
    EFI_STATUS (*LocateDevicePath)(const EFI_GUID* Protocol,
                                   const EFI_DEVICE_PATH_PROTOCOL** DevicePath, EFI_HANDLE* Device);
    EFI_STATUS (*InstallConfigurationTable)(const EFI_GUID* Guid, void* Table);
    unused_slot LoadImage, StartImage, Exit, UnloadImage;
    EFI_STATUS (*ExitBootServices)(EFI_HANDLE ImageHandle, UINTN MapKey);
    unused_slot GetNextMonotonicCount;
    EFI_STATUS (*Stall)(UINTN Microseconds);
    unused_slot SetWatchdogTimer, ConnectController;
    EFI_STATUS (*DisconnectController)(EFI_HANDLE ControllerHandle, EFI_HANDLE DriverImageHandle,
                                       EFI_HANDLE ChildHandle);
    unused_slot OpenProtocol, CloseProtocol, OpenProtocolInformation;
    unused_slot ProtocolsPerHandle, LocateHandleBuffer;
    EFI_STATUS (*LocateProtocol)(const EFI_GUID* Protocol, void* Registration, void** Interface);
};
static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) ==
              sizeof(EFI_TABLE_HEADER) + 37 * sizeof(void*));

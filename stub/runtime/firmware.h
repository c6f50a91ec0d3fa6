// The way to the firmware, and typed forms of the boot services that every step uses.
#pragma once

#include <span>

#include "uefi/system_table.h"

// The entry stores it before anything else happens.
extern EFI_SYSTEM_TABLE* firmware_system_table;

inline EFI_BOOT_SERVICES& boot_services() {
    return *firmware_system_table->BootServices;
}

inline EFI_RUNTIME_SERVICES& runtime_services() {
    return *firmware_system_table->RuntimeServices;
}

template <typename T>
EFI_STATUS allocate_pool(EFI_MEMORY_TYPE type, UINTN bytes, T** buffer_out) {
    return boot_services().AllocatePool(type, bytes, reinterpret_cast<void**>(buffer_out));
}

void free_pool(void* buffer);

template <typename T>
EFI_STATUS handle_protocol(EFI_HANDLE handle, const EFI_GUID& protocol, T** interface_out) {
    return boot_services().HandleProtocol(handle, &protocol,
                                          reinterpret_cast<void**>(interface_out));
}

template <typename T>
EFI_STATUS locate_protocol(const EFI_GUID& protocol, T** interface_out) {
    return boot_services().LocateProtocol(&protocol, nullptr,
                                          reinterpret_cast<void**>(interface_out));
}

// Without a buffer, answers EFI_BUFFER_TOO_SMALL and the bytes needed if there is such a handle.
EFI_STATUS locate_handles(const EFI_GUID& protocol, UINTN* bytes_io, EFI_HANDLE* buffer);

inline std::span<const EFI_HANDLE> handle_list(const EFI_HANDLE* buffer, UINTN bytes) {
    return {buffer, bytes / sizeof(EFI_HANDLE)};
}

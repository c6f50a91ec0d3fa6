#include "stub/runtime/firmware.h"

EFI_SYSTEM_TABLE* firmware_system_table = nullptr;

void free_pool(void* buffer) {
    boot_services().FreePool(buffer);
}

EFI_STATUS locate_handles(const EFI_GUID& protocol, UINTN* bytes_io, EFI_HANDLE* buffer) {
    return boot_services().LocateHandle(ByProtocol, &protocol, nullptr, bytes_io, buffer);
}

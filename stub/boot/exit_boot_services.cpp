#include "stub/boot/exit_boot_services.h"

#include "option_flags.h"
#include "stub/runtime/firmware.h"
#include "stub/runtime/memory_map.h"
#include "stub/services/pci.h"

EFI_STATUS leave_boot_services(EFI_HANDLE image, const memmap_request* request, void* context,
                               final_map_callback on_final_map) {
    if (quiesce_pci_on_exit) quiesce_pci_bus_masters();

    EFI_STATUS status = snapshot_memory_map(request);
    if (status != EFI_SUCCESS) return status;

    status = on_final_map(request, context);
    if (status != EFI_SUCCESS) {
        free_pool(*request->map_out);
        return status;
    }

    status = boot_services().ExitBootServices(image, *request->map_key_out);
    if (status != EFI_INVALID_PARAMETER) return status;

    // The key was stale. The firmware may have shut down in part, so nothing more is allocated or
    // released: the new map has to fit the spare room of the old buffer.
    *request->map_bytes_out = *request->buffer_bytes_out;
    status = boot_services().GetMemoryMap(request->map_bytes_out, *request->map_out,
                                          request->map_key_out, request->descriptor_size_out,
                                          request->descriptor_version_out);
    if (status != EFI_SUCCESS) return status;

    status = on_final_map(request, context);
    if (status != EFI_SUCCESS) return status;
    return boot_services().ExitBootServices(image, *request->map_key_out);
}

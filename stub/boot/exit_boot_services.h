#pragma once

#include "memmap_request.h"
#include "uefi/base.h"

// Runs between GetMemoryMap and ExitBootServices, so it must not call the firmware.
using final_map_callback = EFI_STATUS (*)(const memmap_request* request, void* context);

// Takes the final memory map, shows it to the callback and exits boot services; when the map has
// gone stale meanwhile, does all that once more. The request needs all six slots.
EFI_STATUS leave_boot_services(EFI_HANDLE image, const memmap_request* request, void* context,
                               final_map_callback on_final_map);

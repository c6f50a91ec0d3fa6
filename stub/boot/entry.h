#pragma once

#include "uefi/system_table.h"

// The PE/COFF entry point. Returns only when the boot fails.
extern "C" EFI_STATUS uefi_boot_entry(EFI_HANDLE image, EFI_SYSTEM_TABLE* system_table);

#pragma once

#include "uefi/base.h"

// The first configuration table with this GUID, or null.
void* firmware_table_by_guid(EFI_GUID table_guid);

// Replaces an earlier table with this GUID.
EFI_STATUS install_table(const EFI_GUID& table_guid, void* record);

// Takes an installed pool record out of the configuration table and releases it.
void withdraw_table(const EFI_GUID& table_guid, void* record);

#include "stub/runtime/configuration_table.h"

#include <span>

#include "stub/runtime/firmware.h"

void* firmware_table_by_guid(EFI_GUID table_guid) {
    const std::span entries{firmware_system_table->ConfigurationTable,
                            firmware_system_table->NumberOfTableEntries};
    for (const EFI_CONFIGURATION_TABLE& entry : entries) {
        if (entry.VendorGuid == table_guid) return entry.VendorTable;
    }
    return nullptr;
}

EFI_STATUS install_table(const EFI_GUID& table_guid, void* record) {
    return boot_services().InstallConfigurationTable(&table_guid, record);
}

void withdraw_table(const EFI_GUID& table_guid, void* record) {
    install_table(table_guid, nullptr);
    free_pool(record);
}

#include "stub/services/secure_boot.h"

#include "stub/runtime/console.h"
#include "stub/runtime/firmware.h"

namespace {

constexpr EFI_GUID BOOT_SHIM_VARIABLE_GUID = guid("605dab50-e046-4300-abb6-3dd810dd8b23");

EFI_STATUS read_byte_variable(const char16_t* name, const EFI_GUID& vendor, uint8_t* value,
                              uint32_t* attributes = nullptr) {
    UINTN size = sizeof *value;
    return runtime_services().GetVariable(name, &vendor, attributes, &size, value);
}

// Only a volatile variable can come from this boot's shim: any system could have stored another.
bool shim_has_validation_off() {
    uint8_t value = 0;
    uint32_t attributes = 0;
    return read_byte_variable(u"MokSBStateRT", BOOT_SHIM_VARIABLE_GUID, &value, &attributes) ==
               EFI_SUCCESS &&
           (attributes & EFI_VARIABLE_NON_VOLATILE) == 0 && value == 1;
}

}  // namespace

secure_boot_state query_secure_boot_state() {
    uint8_t secure_boot = 0;
    const EFI_STATUS status = read_byte_variable(u"SecureBoot", EFI_GLOBAL_VARIABLE, &secure_boot);
    if (status == EFI_NOT_FOUND) return SECURE_BOOT_OFF;
    if (status != EFI_SUCCESS) {
        stub_log(SEVERITY_ERROR "ERROR: Could not determine UEFI Secure Boot status.\n");
        return SECURE_BOOT_UNKNOWN;
    }

    uint8_t setup_mode = 0;  // Stays so when the variable cannot be read.
    read_byte_variable(u"SetupMode", EFI_GLOBAL_VARIABLE, &setup_mode);
    if (secure_boot == 0 || setup_mode == 1 || shim_has_validation_off()) return SECURE_BOOT_OFF;

    stub_log(SEVERITY_INFO "UEFI Secure Boot is enabled.\n");
    return SECURE_BOOT_ON;
}

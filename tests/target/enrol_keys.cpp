// An EFI application that turns Secure Boot on. It is linked in place of the stub's entry, with
// the signed updates of db, KEK and PK as its payload, each behind its 32-bit length.

#include "alignment.h"
#include "stub/boot/entry.h"
#include "stub/runtime/console.h"
#include "stub/runtime/firmware.h"

extern "C" const uint8_t payload_start[];

namespace {

constexpr EFI_GUID EFI_IMAGE_SECURITY_DATABASE_GUID = guid("d719b2cb-3d3a-4596-a3bc-dad00e67656f");
constexpr uint32_t STORED_AND_AUTHENTICATED_BY_TIME = 0x27;

void enrol(const char16_t* name, const EFI_GUID& vendor, const uint8_t*& update) {
    const auto length = load_unaligned<uint32_t>(update);
    update += sizeof length;
    const EFI_STATUS status = runtime_services().SetVariable(
        name, &vendor, STORED_AND_AUTHENTICATED_BY_TIME, length, update);
    stub_log("enrolled %ls: status %x\n", name, status);
    update += length;
}

}  // namespace

EFI_STATUS uefi_boot_entry(EFI_HANDLE /*image*/, EFI_SYSTEM_TABLE* system_table) {
    firmware_system_table = system_table;
    const uint8_t* update = payload_start;
    enrol(u"db", EFI_IMAGE_SECURITY_DATABASE_GUID, update);
    enrol(u"KEK", EFI_GLOBAL_VARIABLE, update);
    enrol(u"PK", EFI_GLOBAL_VARIABLE, update);
    return EFI_SUCCESS;
}

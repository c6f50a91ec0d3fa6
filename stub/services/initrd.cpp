#include "stub/services/initrd.h"

#include "stub/runtime/console.h"
#include "stub/runtime/firmware.h"
#include "stub/runtime/pages.h"
#include "uefi/load_file2.h"

namespace {

constexpr EFI_GUID TEVRA_EFI_INITRD_MEDIA_GUID = guid("5568e427-68fc-4f3d-ac74-ca555231cc68");

constexpr struct {
    VENDOR_DEVICE_PATH vendor;
    EFI_DEVICE_PATH_PROTOCOL end;
} initrd_locator_path{
    {{MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, sizeof(VENDOR_DEVICE_PATH)}, TEVRA_EFI_INITRD_MEDIA_GUID},
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, sizeof(EFI_DEVICE_PATH_PROTOCOL)},
};
static_assert(sizeof initrd_locator_path == 24);

EFI_STATUS load_from(EFI_LOAD_FILE2_PROTOCOL* provider, const EFI_DEVICE_PATH_PROTOCOL* path,
                     uintptr_t hard_limit, uintptr_t* addr_out, uint32_t* bytes_out) {
    UINTN size = 0;
    if (provider->LoadFile(provider, path, false, &size, nullptr) != EFI_BUFFER_TOO_SMALL) {
        return EFI_LOAD_ERROR;
    }

    const auto claimed_bytes = static_cast<uint32_t>(size);
    uintptr_t addr = 0;
    const EFI_STATUS status = claim_pages_below(claimed_bytes, &addr, hard_limit);
    if (status != EFI_SUCCESS) return status;

    if (provider->LoadFile(provider, path, false, &size, reinterpret_cast<void*>(addr)) !=
        EFI_SUCCESS) {
        free_claimed_pages(claimed_bytes, addr);
        return EFI_LOAD_ERROR;
    }

    *addr_out = addr;
    *bytes_out = static_cast<uint32_t>(size);
    stub_log(SEVERITY_INFO "Loaded initrd from TEVRA_EFI_INITRD_MEDIA_GUID device path\n");
    return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS fetch_initrd_via_load_file2(const EFI_LOADED_IMAGE_PROTOCOL* /*image*/,
                                       uintptr_t* addr_out, uint32_t* bytes_out,
                                       uintptr_t /*soft_limit*/, uintptr_t hard_limit) {
    if (addr_out == nullptr || bytes_out == nullptr) return EFI_INVALID_PARAMETER;

    const EFI_DEVICE_PATH_PROTOCOL* path = &initrd_locator_path.vendor.Header;
    EFI_HANDLE handle = nullptr;
    EFI_LOAD_FILE2_PROTOCOL* provider = nullptr;
    EFI_STATUS status =
        boot_services().LocateDevicePath(&EFI_LOAD_FILE2_PROTOCOL_GUID, &path, &handle);
    if (status == EFI_SUCCESS) {
        status = handle_protocol(handle, EFI_LOAD_FILE2_PROTOCOL_GUID, &provider);
    }
    if (status == EFI_SUCCESS) return load_from(provider, path, hard_limit, addr_out, bytes_out);
    if (status != EFI_NOT_FOUND) return status;

    *addr_out = 0;
    *bytes_out = 0;
    return EFI_SUCCESS;
}

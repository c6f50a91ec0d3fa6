#include "stub/services/pci.h"

#include <optional>

#include "pci_registers.h"
#include "scope_guard.h"
#include "stub/runtime/console.h"
#include "stub/runtime/firmware.h"
#include "uefi/pci_io.h"

namespace {

void report_missing_handles() {
    stub_log(SEVERITY_ERROR "ERROR: Failed to locate PCI I/O handles'\n");
}

EFI_PCI_IO_PROTOCOL* pci_io_of(EFI_HANDLE handle) {
    EFI_PCI_IO_PROTOCOL* pci = nullptr;
    return handle_protocol(handle, EFI_PCI_IO_PROTOCOL_GUID, &pci) == EFI_SUCCESS ? pci : nullptr;
}

std::optional<uint16_t> read_configuration(EFI_PCI_IO_PROTOCOL* pci, uint32_t offset) {
    uint16_t word = 0;
    if (pci->Pci.Read(pci, EfiPciIoWidthUint16, offset, 1, &word) != EFI_SUCCESS) return {};
    return word;
}

// Bus 0 is behind no bridge, and a VGA controller may be showing the console.
void detach_drivers(EFI_HANDLE handle) {
    EFI_PCI_IO_PROTOCOL* pci = pci_io_of(handle);
    if (pci == nullptr) return;

    UINTN segment = 0, bus = 0, device = 0, function = 0;
    if (pci->GetLocation(pci, &segment, &bus, &device, &function) != EFI_SUCCESS || bus == 0) {
        return;
    }

    const std::optional device_class = read_configuration(pci, PCI_CLASS);
    if (!device_class || *device_class == PCI_CLASS_VGA) return;
    boot_services().DisconnectController(handle, nullptr, nullptr);
}

void stop_bridge(EFI_HANDLE handle) {
    EFI_PCI_IO_PROTOCOL* pci = pci_io_of(handle);
    if (pci == nullptr || read_configuration(pci, PCI_CLASS) != PCI_CLASS_BRIDGE) return;

    const std::optional command = read_configuration(pci, PCI_COMMAND);
    if (!command || (*command & PCI_COMMAND_BUS_MASTER) == 0) return;

    auto stopped = static_cast<uint16_t>(*command & ~PCI_COMMAND_BUS_MASTER);
    if (pci->Pci.Write(pci, EfiPciIoWidthUint16, PCI_COMMAND, 1, &stopped) != EFI_SUCCESS) {
        stub_log(SEVERITY_ERROR "ERROR: Failed to disable PCI busmastering\n");
    }
}

}  // namespace

void quiesce_pci_bus_masters() {
    UINTN handle_bytes = 0;
    const EFI_STATUS status = locate_handles(EFI_PCI_IO_PROTOCOL_GUID, &handle_bytes, nullptr);
    if (status == EFI_SUCCESS || status == EFI_NOT_FOUND) return;
    if (status != EFI_BUFFER_TOO_SMALL) return report_missing_handles();

    EFI_HANDLE* pci_handle = nullptr;
    if (allocate_pool(EfiLoaderData, handle_bytes, &pci_handle) != EFI_SUCCESS) {
        stub_log(SEVERITY_ERROR "ERROR: Failed to allocate memory for 'pci_handle'\n");
        return;
    }
    const scope_guard release_handles{[&] { free_pool(pci_handle); }};
    if (locate_handles(EFI_PCI_IO_PROTOCOL_GUID, &handle_bytes, pci_handle) != EFI_SUCCESS) {
        return report_missing_handles();
    }

    // A driver may need its bridge in order to shut its device down, so the bridges come last.
    const std::span handles = handle_list(pci_handle, handle_bytes);
    for (EFI_HANDLE handle : handles) detach_drivers(handle);
    for (EFI_HANDLE handle : handles) stop_bridge(handle);
}

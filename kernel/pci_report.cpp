#include "kernel/pci_report.h"

#include <cstdint>

#include "kernel/serial.h"
#include "pci_registers.h"

namespace {

constexpr uintptr_t CONFIGURATION_SPACE = 0x3f000000;  // With highmem=off.
constexpr uint32_t DEVICE_SHIFT = 15;
constexpr uint32_t DEVICES_PER_BUS = 32;

uint16_t read_configuration(uint32_t device, uint32_t offset) {
    return *reinterpret_cast<volatile uint16_t*>(CONFIGURATION_SPACE + (device << DEVICE_SHIFT) +
                                                 offset);
}

}  // namespace

void report_pci_bridges() {
    for (uint32_t device = 0; device < DEVICES_PER_BUS; ++device) {
        if (read_configuration(device, PCI_CLASS) != PCI_CLASS_BRIDGE) continue;
        const bool mastering =
            (read_configuration(device, PCI_COMMAND) & PCI_COMMAND_BUS_MASTER) != 0;
        report("bridge device=%u bus_master=%s", device, mastering ? "on" : "off");
    }
}

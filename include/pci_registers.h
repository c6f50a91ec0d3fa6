// 16-bit words of PCI configuration space.
#pragma once

#include <cstdint>

constexpr uint32_t PCI_COMMAND = 0x04;
constexpr uint16_t PCI_COMMAND_BUS_MASTER = 1 << 2;
constexpr uint32_t PCI_CLASS = 0x0a;
constexpr uint16_t PCI_CLASS_VGA = 0x0300;
constexpr uint16_t PCI_CLASS_BRIDGE = 0x0604;

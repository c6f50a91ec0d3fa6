#pragma once

// Stops devices behind PCI bridges from writing to memory while the kernel is not yet in control:
// detaches their drivers, then clears Bus Master Enable on every bridge. Failures are only printed.
void quiesce_pci_bus_masters();

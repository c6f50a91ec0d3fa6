#pragma once

// Whether each bridge on the virt board's bus 0 may still master the bus.
void report_pci_bridges();

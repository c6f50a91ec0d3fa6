#pragma once

// /chosen, and what it leads to: the initrd, the memory map and the configuration tables.
void report_uefi_handoff(const void* tree);

// What the stub's options decide. apply_boot_options sets these early in the UEFI entry.
#pragma once

#include <cstdint>

// A levelled message is shown when its level is below this.
extern int32_t message_threshold;

extern bool initrd_disabled;
extern bool virtual_map_disabled;  // Also set when the firmware cannot set such a map.
extern bool quiesce_pci_on_exit;

// Their options are accepted, but no step of the boot depends on these.
extern bool random_base_disabled;
extern bool chunking_disabled;
extern bool spare_policy_flag;

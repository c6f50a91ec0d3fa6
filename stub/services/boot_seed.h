#pragma once

#include <cstdint>

#include "uefi/base.h"

// Installs a boot_seed_record: 32 fresh bytes, then the seed of an earlier boot stage if there is
// one. After a failure that earlier seed is still in place.
EFI_STATUS publish_boot_seed();

// From the firmware's default algorithm. No step of the boot needs it.
EFI_STATUS draw_random_bytes(uint32_t count, uint8_t* buffer);

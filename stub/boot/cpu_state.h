#pragma once

#include "uefi/base.h"

// Installs the cpu_state_record with the state at entry, and refuses a processor without the
// large physical address extension. A failure prints its message and leaves nothing behind.
EFI_STATUS record_cpu_state_and_check_lpae();

// Completes that record. Calls no firmware service.
void record_cpu_state_at_exit();

#pragma once

#include <cstdint>

#include "pointer_table.h"

// Inflates one XZ stream in one call and returns 0; or tells `report_error` why not and returns
// -1. The output is not bounded, and bytes behind the stream are not read.
int unpack_xz_buffer(const uint8_t* input, uint32_t length, uint8_t* output,
                     error_callback report_error);

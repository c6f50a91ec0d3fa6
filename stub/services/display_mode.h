#pragma once

#include "uefi/graphics_output.h"

// Does what display_request asks of this output. A request that cannot be met prints a message and
// leaves the current mode.
void apply_display_request(EFI_GRAPHICS_OUTPUT_PROTOCOL* output);

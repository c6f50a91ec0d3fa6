#pragma once

#include <cstdint>

// Inflates the payload to `destination` and returns 0, or halts. Needs pointer_table fixed up and
// image_bss zeroed.
extern "C" int run_decompression(uintptr_t destination, uintptr_t arena_start, uintptr_t arena_end,
                                 uint32_t machine_number);

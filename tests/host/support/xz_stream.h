#pragma once

#include <lzma.h>

#include "tests/host/support/scripted_firmware.h"

// Like ARM code: it compresses, and has calls for the branch filter to convert.
blob code_like(size_t size);

// A stream from liblzma, with LZMA2 behind the branch filter, if any.
blob xz_stream(const blob& data, lzma_check check = LZMA_CHECK_CRC32,
               lzma_vli branch_filter = LZMA_FILTER_ARM, uint32_t start_offset = 0);

constexpr lzma_vli NO_BRANCH_FILTER = LZMA_VLI_UNKNOWN;

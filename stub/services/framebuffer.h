// The framebuffer_record, which tells the kernel where and how to draw.
#pragma once

#include "kernel_tables.h"
#include "uefi/base.h"

// An installed record of zeros, or null.
framebuffer_record* create_framebuffer_table();

// Chooses a graphics output, applies the display request to it and describes the result.
// `handle_bytes` is what LocateHandle needs for the handles with `gop_guid`.
EFI_STATUS configure_display(framebuffer_record* record, const EFI_GUID* gop_guid,
                             UINTN handle_bytes);

// Does nothing for null.
void destroy_framebuffer_table(framebuffer_record* record);

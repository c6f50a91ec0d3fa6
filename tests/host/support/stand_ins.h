// What the compiled code finds in the image's assembly, for the host.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "image_layout.h"
#include "pointer_table.h"
#include "start_up.h"
#include "uefi/base.h"

struct processor_registers {
    uint32_t cpsr = 0x600001d3;
    uint32_t sctlr = 0x00c5187d;
    uint32_t hsctlr = 0x30c5187c;
    uint32_t id_mmfr0 = 0x10201105;
};
extern processor_registers scripted_processor;

// The arguments of start_from_uefi.
struct kernel_entry {
    uintptr_t destination;
    const void* tree;
    uint32_t tree_bytes;
};

struct boot_outcome {
    EFI_STATUS status;  // EFI_SUCCESS only with a kernel entry.
    std::optional<kernel_entry> kernel;
};

// Starts the image under the current scripted firmware.
boot_outcome boot();

// Zeroed globals and an arena, which pointer_table leads to while this exists.
struct decompressor_memory {
    uintptr_t arena_start = 0, arena_end = 0, arena_cursor = 0, output_base = 0;
    uint32_t machine_number = 0;
    int32_t arena_live_count = 0;
    crc32_table crc32_lookup_table{};
    alignas(8) std::array<uint8_t, ARENA_SIZE> arena{};

    decompressor_memory();
};

// What the action hands to the character output, with "<halted>" behind it if it then spins.
std::string output_of(const std::function<void()>& action);

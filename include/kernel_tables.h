// The configuration tables that the stub leaves for the kernel. Their layouts are an interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "uefi/base.h"

constexpr EFI_GUID CPU_STATE_RECORD_GUID = guid("ef79e4aa-3c3d-4989-b902-07a943e550d2");
constexpr EFI_GUID RESERVATION_LIST_GUID = guid("888eb0c6-8ede-4ff5-a8f0-9aee5cb977c2");
constexpr EFI_GUID FRAMEBUFFER_RECORD_GUID = guid("e03fc20a-85dc-406e-b90e-4ab502371d95");
constexpr EFI_GUID BOOT_SEED_RECORD_GUID = guid("1ce1e5bc-7ceb-42f2-81e5-8aadf180f57b");
constexpr EFI_GUID TPM_LOG_RECORD_GUID = guid("b7799cb0-eca2-4943-9667-1fae07b747fa");

// At the stub's entry and after the exit from boot services. The control words are HSCTLR in HYP
// mode and SCTLR in any other.
struct cpu_state_record {
    uint32_t entry_cpsr;
    uint32_t entry_control;
    uint32_t exit_cpsr;
    uint32_t exit_control;
};

// An empty list, for the kernel to fill.
struct reservation_list_head {
    uint32_t entry_capacity;
    uint32_t entries_used;
    uint64_t next_block;
};
static_assert(sizeof(reservation_list_head) == 16);

constexpr uint8_t VIDEO_KIND_FIRMWARE_FB = 0x70;
constexpr uint32_t FB_FEATURE_FILLED = 1 << 0;
constexpr uint32_t FB_FEATURE_WIDE_BASE = 1 << 1;

struct [[gnu::packed]] framebuffer_record {
    std::array<uint8_t, 15> reserved_00;
    uint8_t video_kind;
    uint16_t reserved_10;
    uint16_t width_px;
    uint16_t height_px;
    uint16_t pixel_depth;
    uint32_t base_low;
    uint32_t buffer_bytes;
    uint32_t reserved_20;
    uint16_t line_bytes;
    uint8_t red_bits, red_lsb;
    uint8_t green_bits, green_lsb;
    uint8_t blue_bits, blue_lsb;
    uint8_t pad_bits, pad_lsb;
    uint32_t reserved_2e;
    uint16_t page_count;
    uint16_t reserved_34;
    uint32_t feature_bits;
    uint32_t base_high;
    uint16_t reserved_3e;
};
static_assert(sizeof(framebuffer_record) == 64);
static_assert(offsetof(framebuffer_record, width_px) == 0x12);
static_assert(offsetof(framebuffer_record, line_bytes) == 0x24);
static_assert(offsetof(framebuffer_record, feature_bits) == 0x36);

struct [[gnu::packed]] boot_seed_record {
    uint32_t seed_length;
    uint8_t seed_data[];
};

struct tpm_log_record {
    uint32_t log_length;
    uint32_t final_events_length;
    uint8_t log_format;
    uint8_t log_data[];
};
static_assert(sizeof(tpm_log_record) == 12);
static_assert(offsetof(tpm_log_record, log_data) == 9);

#include "kernel/uefi_report.h"

#include <cstring>
#include <span>

#include <libfdt.h>

#include "chosen_properties.h"
#include "kernel/checksum.h"
#include "kernel/serial.h"
#include "kernel_tables.h"
#include "stub/runtime/memory_map.h"
#include "stub/runtime/text.h"
#include "uefi/system_table.h"

namespace {

struct chosen_node {
    const void* tree;
    int offset;

    // The low cell of a property, or 0.
    uintptr_t operator[](const char* name) const {
        int length = 0;
        const auto* cells = static_cast<const fdt32_t*>(fdt_getprop(tree, offset, name, &length));
        return cells == nullptr ? 0 : fdt32_ld(cells + length / 4 - 1);
    }
};

// The firmware's own properties may hold secrets, such as seeds, so those are only named.
void report_chosen(const chosen_node& chosen) {
    int property = 0;
    fdt_for_each_property_offset(property, chosen.tree, chosen.offset) {
        const char* name = nullptr;
        int length = 0;
        const void* value = fdt_getprop_by_offset(chosen.tree, property, &name, &length);
        if (strcmp(name, CHOSEN_BOOTARGS) == 0) {
            report("/chosen %s = \"%.*s\"", name, length, value);
        } else if (text_starts_with(name, "tevra,")) {
            report("/chosen %s = %#x", name, chosen[name]);
        } else {
            report("/chosen %s (%d bytes)", name, length);
        }
    }
}

void report_initrd(const chosen_node& chosen) {
    const std::span initrd{reinterpret_cast<const uint8_t*>(chosen[CHOSEN_INITRD_START]),
                           chosen[CHOSEN_INITRD_END] - chosen[CHOSEN_INITRD_START]};
    if (!initrd.empty()) report("initrd bytes=%u adler32=%#x", initrd.size(), checksum(initrd));
}

void report_runtime_regions(memory_map_view map) {
    for (const EFI_MEMORY_DESCRIPTOR& region : map) {
        if (!is_runtime(region)) continue;
        report("runtime physical=%#010llx virtual=%#010llx pages=%llu", region.PhysicalStart,
               region.VirtualStart, region.NumberOfPages);
    }
}

// SetVirtualAddressMap has converted the pointers in the system table, and the MMU is off.
template <typename T>
T* physical(T* pointer, memory_map_view map) {
    for (const EFI_MEMORY_DESCRIPTOR& region : map) {
        const uint64_t offset = reinterpret_cast<uintptr_t>(pointer) - region.VirtualStart;
        if (is_runtime(region) && offset < region_bytes(region)) {
            return reinterpret_cast<T*>(region.PhysicalStart + offset);
        }
    }
    return pointer;
}

template <typename Record>
const Record* record_if(const EFI_GUID& wanted, const EFI_CONFIGURATION_TABLE& table) {
    if (table.VendorGuid != wanted) return nullptr;
    return static_cast<const Record*>(table.VendorTable);
}

void report_table(const EFI_CONFIGURATION_TABLE& table) {
    const auto& [first, second, third, rest] = table.VendorGuid;
    report("table guid=%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x address=%#p", first, second,
           third, rest[0], rest[1], rest[2], rest[3], rest[4], rest[5], rest[6], rest[7],
           table.VendorTable);

    if (const auto* cpu = record_if<cpu_state_record>(CPU_STATE_RECORD_GUID, table)) {
        report("  cpu_state entry_cpsr=%#x entry_control=%#x exit_cpsr=%#x exit_control=%#x",
               cpu->entry_cpsr, cpu->entry_control, cpu->exit_cpsr, cpu->exit_control);
    }
    if (const auto* list = record_if<reservation_list_head>(RESERVATION_LIST_GUID, table)) {
        report("  reservation_list capacity=%u used=%u next=%#llx", list->entry_capacity,
               list->entries_used, list->next_block);
    }
    if (const auto* screen = record_if<framebuffer_record>(FRAMEBUFFER_RECORD_GUID, table)) {
        report("  framebuffer width=%u height=%u depth=%u base=%#x", screen->width_px,
               screen->height_px, screen->pixel_depth, screen->base_low);
    }
    if (const auto* seed = record_if<boot_seed_record>(BOOT_SEED_RECORD_GUID, table)) {
        report("  seed length=%u", seed->seed_length);
    }
    if (const auto* log = record_if<tpm_log_record>(TPM_LOG_RECORD_GUID, table)) {
        report("  tpm_log length=%u final_events=%u format=%u", log->log_length,
               log->final_events_length, log->log_format);
    }
}

}  // namespace

void report_uefi_handoff(const void* tree) {
    const chosen_node chosen{tree, fdt_path_offset(tree, "/chosen")};
    report("tree bytes=%u reservations=%d", fdt_totalsize(tree), fdt_num_mem_rsv(tree));
    report_chosen(chosen);
    report_initrd(chosen);

    const auto* system = reinterpret_cast<const EFI_SYSTEM_TABLE*>(chosen[CHOSEN_SYSTEM_TABLE]);
    if (system == nullptr) return;
    const memory_map_view map{reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(chosen[CHOSEN_MMAP_START]),
                              chosen[CHOSEN_MMAP_SIZE], chosen[CHOSEN_MMAP_DESC_SIZE]};
    report_runtime_regions(map);
    for (const EFI_CONFIGURATION_TABLE& table :
         std::span{physical(system->ConfigurationTable, map), system->NumberOfTableEntries}) {
        report_table(table);
    }
}

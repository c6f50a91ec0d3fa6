#include "stub/boot/handoff_tree.h"

#include <cstring>

#include <libfdt.h>

#include "chosen_properties.h"
#include "deps/tree_check.h"
#include "stub/runtime/configuration_table.h"
#include "stub/runtime/console.h"
#include "stub/runtime/firmware.h"
#include "uefi/configuration_tables.h"

namespace {

constexpr int ROOT_NODE = 0;
constexpr uint32_t GENERATED_TREE_CELLS = 2;

bool set_u32(void* tree, int node, const char* name, uint32_t value) {
    return fdt_setprop_u32(tree, node, name, value) == 0;
}

bool set_u64(void* tree, int node, const char* name, uint64_t value) {
    return fdt_setprop_u64(tree, node, name, value) == 0;
}

bool overwrite_u32(void* tree, int node, const char* name, UINTN value) {
    return fdt_setprop_inplace_u32(tree, node, name, static_cast<uint32_t>(value)) == 0;
}

bool copy_tree(void* tree, const void* given_tree, uint32_t given_bytes) {
    if (fdt_check_header(given_tree) != 0) {
        stub_log(SEVERITY_ERROR "ERROR: Device Tree header not valid!\n");
        return false;
    }
    if (given_bytes != 0 && given_bytes < fdt_totalsize(given_tree)) {
        stub_log(SEVERITY_ERROR "ERROR: Truncated device tree! foo!\n");
        return false;
    }
    return is_safe_to_copy(given_tree) && fdt_open_into(given_tree, tree, HANDOFF_TREE_SIZE) == 0;
}

bool generate_tree(void* tree) {
    if (fdt_create_empty_tree(tree, HANDOFF_TREE_SIZE) != 0) return false;
    const int root = fdt_path_offset(tree, "/");
    set_u32(tree, root, "#address-cells", GENERATED_TREE_CELLS);
    set_u32(tree, root, "#size-cells", GENERATED_TREE_CELLS);
    return true;
}

bool set_command_line(void* tree, int chosen, const char* boot_arguments) {
    if (boot_arguments == nullptr || *boot_arguments == '\0') return true;
    const auto bytes = static_cast<int>(strlen(boot_arguments) + 1);
    return fdt_setprop(tree, chosen, CHOSEN_BOOTARGS, boot_arguments, bytes) == 0;
}

bool set_initrd_range(void* tree, int chosen, uint64_t addr, uint64_t bytes) {
    return bytes == 0 || (set_u64(tree, chosen, CHOSEN_INITRD_START, addr) &&
                          set_u64(tree, chosen, CHOSEN_INITRD_END, addr + bytes));
}

bool set_firmware_properties(void* tree, int chosen) {
    return set_u64(tree, chosen, CHOSEN_SYSTEM_TABLE,
                   reinterpret_cast<uintptr_t>(firmware_system_table)) &&
           set_u64(tree, chosen, CHOSEN_MMAP_START, UINT64_MAX) &&
           set_u32(tree, chosen, CHOSEN_MMAP_SIZE, UINT32_MAX) &&
           set_u32(tree, chosen, CHOSEN_MMAP_DESC_SIZE, UINT32_MAX) &&
           set_u32(tree, chosen, CHOSEN_MMAP_DESC_VER, UINT32_MAX);
}

}  // namespace

const void* tree_from_configuration_table(uint32_t* bytes_out) {
    const void* tree = firmware_table_by_guid(EFI_DTB_TABLE_GUID);
    if (tree == nullptr) return nullptr;
    if (fdt_check_header(tree) != 0) {
        stub_log(SEVERITY_ERROR
                 "ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\n");
        return nullptr;
    }
    *bytes_out = fdt_totalsize(tree);
    return tree;
}

bool open_handoff_tree(void* tree, const void* given_tree, uint32_t given_bytes) {
    return given_tree != nullptr ? copy_tree(tree, given_tree, given_bytes) : generate_tree(tree);
}

bool complete_handoff_tree(void* tree, const char* boot_arguments, uint64_t initrd_addr,
                           uint64_t initrd_bytes) {
    // Under UEFI the memory map alone says what is reserved.
    for (int entries = fdt_num_mem_rsv(tree); entries > 0; --entries) {
        fdt_del_mem_rsv(tree, entries - 1);
    }

    // A node keeps its offset while its own properties change.
    int chosen = fdt_subnode_offset(tree, ROOT_NODE, "chosen");
    if (chosen < 0) chosen = fdt_add_subnode(tree, ROOT_NODE, "chosen");
    if (chosen < 0 || !set_command_line(tree, chosen, boot_arguments) ||
        !set_initrd_range(tree, chosen, initrd_addr, initrd_bytes) ||
        !set_firmware_properties(tree, chosen)) {
        return false;
    }
    fdt_pack(tree);
    return true;
}

bool record_memory_map(void* tree, const memmap_request& final_map) {
    const int chosen = fdt_path_offset(tree, "/chosen");
    const auto start = reinterpret_cast<uintptr_t>(*final_map.map_out);
    return chosen >= 0 && fdt_setprop_inplace_u64(tree, chosen, CHOSEN_MMAP_START, start) == 0 &&
           overwrite_u32(tree, chosen, CHOSEN_MMAP_SIZE, *final_map.map_bytes_out) &&
           overwrite_u32(tree, chosen, CHOSEN_MMAP_DESC_SIZE, *final_map.descriptor_size_out) &&
           overwrite_u32(tree, chosen, CHOSEN_MMAP_DESC_VER, *final_map.descriptor_version_out);
}

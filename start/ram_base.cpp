#include "start/ram_base.h"

#include <algorithm>
#include <cstring>
#include <span>

#include <libfdt.h>

#include "alignment.h"
#include "deps/tree_check.h"
#include "image_layout.h"

namespace {

constexpr uint32_t NO_BANK = UINT32_MAX;

using cell_list = std::span<const fdt32_t>;

cell_list property_cells(const void* value, int length) {
    if (value == nullptr) return {};
    return {static_cast<const fdt32_t*>(value), static_cast<size_t>(length) / sizeof(fdt32_t)};
}

uint64_t cells_value(cell_list cells) {
    uint64_t value = 0;
    for (const fdt32_t& cell : cells) value = value << 32 | fdt32_ld(&cell);
    return value;
}

bool is_usable_cell_count(uint32_t count) {
    return count == 1 || count == 2;
}

// Empty for anything but a memory node.
cell_list bank_list(const void* tree, int node) {
    const auto* type = static_cast<const char*>(fdt_getprop(tree, node, "device_type", nullptr));
    if (type == nullptr || strcmp(type, "memory") != 0) return {};

    int length = 0;
    const void* banks = fdt_getprop(tree, node, "tevra,usable-memory", &length);
    if (banks == nullptr) banks = fdt_getprop(tree, node, "reg", &length);
    return property_cells(banks, length);
}

}  // namespace

uint32_t read_root_cell_count(const void* tree, const char* name) {
    const int root = fdt_path_offset(tree, "/");
    if (root < 0) return 1;

    int length = 0;
    const void* value = fdt_getprop(tree, root, name, &length);
    const cell_list cells = property_cells(value, length);
    return cells.empty() ? 1 : fdt32_ld(cells.data());
}

uint32_t resolve_ram_base(uint32_t candidate, const void* tree) {
    // An arbitrary block need not be aligned, and the MMU is still off.
    if (tree == nullptr || fdt32_to_cpu(load_unaligned<fdt32_t>(tree)) != FDT_MAGIC ||
        !is_safe_to_walk(tree)) {
        return candidate;
    }

    const uint32_t address_cells = read_root_cell_count(tree, "#address-cells");
    const uint32_t size_cells = read_root_cell_count(tree, "#size-cells");
    if (!is_usable_cell_count(address_cells) || !is_usable_cell_count(size_cells)) return candidate;
    const uint32_t entry_cells = address_cells + size_cells;

    uint32_t lowest = NO_BANK;
    for (int node = fdt_next_node(tree, -1, nullptr); node >= 0;
         node = fdt_next_node(tree, node, nullptr)) {
        for (cell_list banks = bank_list(tree, node); banks.size() >= entry_cells;
             banks = banks.subspan(entry_cells)) {
            const uint64_t base = cells_value(banks.first(address_cells));
            const uint64_t size = cells_value(banks.subspan(address_cells, size_cells));
            if (size == 0 || base > UINT32_MAX) continue;
            if (base <= candidate && candidate - base < size) return candidate;
            lowest = std::min(lowest, static_cast<uint32_t>(base));
        }
    }
    return lowest == NO_BANK ? candidate : align_up(lowest, RAM_BASE_ALIGN);
}

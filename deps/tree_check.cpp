#include "deps/tree_check.h"

#include <cstdint>

#include <libfdt.h>

bool is_safe_to_walk(const void* tree) {
    const auto address = reinterpret_cast<uintptr_t>(tree);
    if (address % FDT_TAGSIZE != 0) return false;
    const uintptr_t structure = address + fdt_off_dt_struct(tree);
    if (structure % FDT_TAGSIZE != 0) return false;

    for (int offset = 0, next = 0;; offset = next) {
        const uint32_t tag = fdt_next_tag(tree, offset, &next);
        if (tag == FDT_END) return true;

        const auto* property = reinterpret_cast<const struct fdt_property*>(
            structure + static_cast<uintptr_t>(offset));
        if (tag == FDT_PROP && fdt32_to_cpu(property->len) > INT32_MAX) return false;
    }
}

bool is_safe_to_copy(const void* tree) {
    return fdt_off_mem_rsvmap(tree) % alignof(fdt_reserve_entry) == 0 &&
           fdt_num_mem_rsv(tree) >= 0 && is_safe_to_walk(tree);
}

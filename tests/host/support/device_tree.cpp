/*
 * Builds flattened device trees with libfdt's sequential writer and reads values back out of
 * finished ones. make_tree writes the reservations, the root and one level of children in the
 * order that the writer demands, from values already encoded by cells or text. On the way back,
 * property copies a raw value, and published_map decodes numbers from /chosen to reach a memory
 * map outside the tree.
 */
#include "tests/host/support/device_tree.h"

#include <libfdt.h>

#include "stub/runtime/memory_map.h"

namespace {

void add_properties(void* tree, const properties& list) {
    for (const auto& [name, value] : list) {
        void* place = nullptr;
        fdt_property_placeholder(tree, name.c_str(), static_cast<int>(value.size()), &place);
        std::ranges::copy(value, static_cast<uint8_t*>(place));
    }
}

uint64_t chosen_number(const void* tree, const char* name) {
    const blob stored = property(tree, "/chosen", name).value();
    uint64_t number = 0;
    // Takes the bytes as big-endian whatever their number, so 4-byte and 8-byte values both work:
    // 0x12 0x34 gives 0x1234.
    for (const uint8_t byte : stored) number = number << 8 | byte;
    return number;
}

}  // namespace

blob cells(const std::vector<uint32_t>& values) {
    blob stored;
    for (const uint32_t value : values) {
        for (const int shift : {24, 16, 8, 0}) {
            stored.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    return stored;
}

blob text(const std::string& value) {
    // The terminating zero is part of the value, so "/uart" takes 6 bytes.
    return {value.c_str(), value.c_str() + value.size() + 1};
}

blob make_tree(const properties& root, const nodes& children, unsigned reservations) {
    blob space(3 * MIB);
    void* tree = space.data();
    fdt_create(tree, static_cast<int>(space.size()));
    while (reservations-- > 0) fdt_add_reservemap_entry(tree, RAM_START + reservations * MIB, MIB);
    fdt_finish_reservemap(tree);

    fdt_begin_node(tree, "");
    add_properties(tree, root);
    for (const auto& [name, list] : children) {
        fdt_begin_node(tree, name.c_str());
        add_properties(tree, list);
        fdt_end_node(tree);
    }
    fdt_end_node(tree);
    fdt_finish(tree);
    // fdt_finish has cut the total size down to what is in use, so the copy leaves out the rest of
    // the 3 MiB.
    return {space.data(), space.data() + fdt_totalsize(tree)};
}

blob board_tree() {
    static const blob tree = make_tree(
        {{"model", text("board")}, {"#address-cells", cells({1})}, {"#size-cells", cells({1})}},
        {{"memory", {{"device_type", text("memory")}, {"reg", cells({0x60000000, 0x10000000})}}},
         {"chosen", {{"bootargs", text("from the tree")}, {"stdout-path", text("/uart")}}}},
        2);
    return tree;
}

blob endless_tree() {
    blob tree = board_tree();
    // The property's header is 12 bytes, so a length of 0xfffffff4 makes header and value come to
    // 0 in 32 bits.
    fdt_get_property_w(tree.data(), 0, "model", nullptr)->len =
        cpu_to_fdt32(-uint32_t{sizeof(struct fdt_property)});
    return tree;
}

std::optional<blob> property(const void* tree, const char* path, const char* name) {
    int length = 0;
    const auto* value =
        static_cast<const uint8_t*>(fdt_getprop(tree, fdt_path_offset(tree, path), name, &length));
    // A missing node gives a negative offset, for which fdt_getprop returns null too. An empty
    // property is different: it yields an empty blob.
    if (value == nullptr) return {};
    return blob{value, value + length};
}

std::vector<EFI_MEMORY_DESCRIPTOR> published_map(const void* tree) {
    const memory_map_view map{
        reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(chosen_number(tree, "tevra,uefi-mmap-start")),
        chosen_number(tree, "tevra,uefi-mmap-size"),
        chosen_number(tree, "tevra,uefi-mmap-desc-size")};
    std::vector<EFI_MEMORY_DESCRIPTOR> regions;
    for (const EFI_MEMORY_DESCRIPTOR& region : map) regions.push_back(region);
    return regions;
}

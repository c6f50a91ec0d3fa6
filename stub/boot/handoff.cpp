#include "stub/boot/handoff.h"

#include <span>

#include "option_flags.h"
#include "scope_guard.h"
#include "stub/boot/exit_boot_services.h"
#include "stub/boot/handoff_tree.h"
#include "stub/boot/virtual_map.h"
#include "stub/runtime/console.h"
#include "stub/runtime/firmware.h"
#include "stub/runtime/memory_map.h"
#include "stub/runtime/pages.h"

namespace {

struct final_map_context {
    std::span<std::byte> virtual_map_buffer;
    int32_t* virtual_map_count;
    void* handoff_tree;
};

EFI_STATUS publish_final_memory_map(const memmap_request* request, void* context) {
    const auto& [virtual_map_buffer, virtual_map_count, handoff_tree] =
        *static_cast<final_map_context*>(context);
    assign_runtime_virtual_addresses(memory_map_view{*request}, virtual_map_buffer,
                                     virtual_map_count);
    return record_memory_map(handoff_tree, *request) ? EFI_SUCCESS : EFI_LOAD_ERROR;
}

}  // namespace

EFI_STATUS prepare_handoff_tree_and_exit(EFI_HANDLE image, uintptr_t* tree_io, uint64_t initrd_addr,
                                         uint64_t initrd_bytes, const char* boot_arguments,
                                         const void* given_tree, uint32_t given_bytes) {
    // The first map is taken for its buffer: the virtual map needs one when none can be allocated.
    EFI_MEMORY_DESCRIPTOR* first_map = nullptr;
    UINTN map_bytes = 0, descriptor_size = 0, map_key = 0, buffer_bytes = 0;
    uint32_t descriptor_version = 0;
    memmap_request request{&first_map,          &map_bytes, &descriptor_size,
                           &descriptor_version, &map_key,   &buffer_bytes};
    if (const EFI_STATUS status = snapshot_memory_map(&request); status != EFI_SUCCESS) {
        return log_failure(status, SEVERITY_ERROR "ERROR: Unable to retrieve UEFI memory map.\n");
    }
    scope_guard release_first_map{[&] { free_pool(first_map); }};

    stub_log(SEVERITY_INFO "Exiting boot services...\n");
    if (claim_pages_below(HANDOFF_TREE_SIZE, tree_io, HIGHEST_ADDRESS) != EFI_SUCCESS) {
        return log_failure(EFI_LOAD_ERROR, SEVERITY_ERROR
                           "ERROR: Unable to allocate memory for new device tree.\n");
    }
    scope_guard release_tree{[&] { free_claimed_pages(HANDOFF_TREE_SIZE, *tree_io); }};

    void* const tree = reinterpret_cast<void*>(*tree_io);
    if (!open_handoff_tree(tree, given_tree, given_bytes) ||
        !complete_handoff_tree(tree, boot_arguments, initrd_addr, initrd_bytes)) {
        return log_failure(EFI_LOAD_ERROR,
                           SEVERITY_ERROR "ERROR: Unable to construct new device tree.\n");
    }

    EFI_MEMORY_DESCRIPTOR* final_map = nullptr;
    request.map_out = &final_map;
    int32_t virtual_map_count = 0;
    final_map_context context{
        {reinterpret_cast<std::byte*>(first_map), buffer_bytes}, &virtual_map_count, tree};
    if (leave_boot_services(image, &request, &context, publish_final_memory_map) != EFI_SUCCESS) {
        return log_failure(EFI_LOAD_ERROR, SEVERITY_ERROR "ERROR: Exit boot services failed.\n");
    }
    dismiss(release_tree, release_first_map);

    if (!virtual_map_disabled) {
        apply_virtual_address_map(memory_map_view{request}, descriptor_version, first_map,
                                  virtual_map_count);
    }
    return EFI_SUCCESS;
}

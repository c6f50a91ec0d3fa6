#include "stub/boot/entry.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <libfdt.h>

#include "alignment.h"
#include "kernel_tables.h"
#include "option_flags.h"
#include "scope_guard.h"
#include "start_up.h"
#include "stub/boot/cpu_state.h"
#include "stub/boot/handoff.h"
#include "stub/boot/handoff_tree.h"
#include "stub/boot/kernel_placement.h"
#include "stub/boot/virtual_map.h"
#include "stub/runtime/command_line.h"
#include "stub/runtime/configuration_table.h"
#include "stub/runtime/console.h"
#include "stub/runtime/firmware.h"
#include "stub/runtime/options.h"
#include "stub/runtime/pages.h"
#include "stub/services/boot_seed.h"
#include "stub/services/framebuffer.h"
#include "stub/services/initrd.h"
#include "stub/services/option_files.h"
#include "stub/services/secure_boot.h"
#include "stub/services/tpm_log.h"
#include "uefi/configuration_tables.h"
#include "uefi/graphics_output.h"

namespace {

// The initrd has to lie in memory that the kernel maps from the start.
constexpr uintptr_t INITRD_WINDOW_ALIGN = 0x400000;
constexpr uintptr_t INITRD_WINDOW_BYTES = 0x20000000;

struct memory_block {
    uintptr_t addr = 0;
    uint32_t bytes = 0;
};

// What the start-up code is given.
struct kernel_launch {
    uintptr_t kernel_destination = 0;
    uintptr_t tree = 0;
};

// Null when there is no frame buffer to describe.
framebuffer_record* set_up_display() {
    UINTN handle_bytes = 0;
    if (locate_handles(EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &handle_bytes, nullptr) !=
        EFI_BUFFER_TOO_SMALL) {
        return nullptr;
    }
    framebuffer_record* record = create_framebuffer_table();
    if (record == nullptr || configure_display(record, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID,
                                               handle_bytes) == EFI_SUCCESS) {
        return record;
    }
    destroy_framebuffer_table(record);
    return nullptr;
}

// No signature covers these files, so they are read only when Secure Boot is known to be off.
EFI_STATUS load_tree_files(const EFI_LOADED_IMAGE_PROTOCOL* loaded_image,
                           const char* boot_arguments, memory_block& files) {
    constexpr std::u16string_view OPTION = u"dtb=";
    if (query_secure_boot_state() == SECURE_BOOT_OFF) {
        return load_option_named_files(loaded_image, OPTION.data(),
                                       OPTION.size() * sizeof(char16_t), HIGHEST_ADDRESS,
                                       HIGHEST_ADDRESS, &files.addr, &files.bytes);
    }
    if (strstr(boot_arguments, "dtb=") != nullptr) {
        stub_log(SEVERITY_ERROR "ERROR: Ignoring DTB from command line.\n");
    }
    return EFI_SUCCESS;
}

// Null when a tree has to be generated.
const void* choose_given_tree(const memory_block& files, uint32_t* given_bytes) {
    if (files.addr != 0) {
        stub_log(SEVERITY_INFO "Using DTB from command line\n");
        *given_bytes = files.bytes;
        return reinterpret_cast<const void*>(files.addr);
    }
    const void* tree = tree_from_configuration_table(given_bytes);
    stub_log(tree != nullptr ? SEVERITY_INFO "Using DTB from configuration table\n"
                             : SEVERITY_INFO "Generating empty DTB\n");
    return tree;
}

memory_block load_initrd(const EFI_LOADED_IMAGE_PROTOCOL* loaded_image,
                         uintptr_t kernel_destination) {
    const uintptr_t window = align_down(kernel_destination, INITRD_WINDOW_ALIGN);
    const uintptr_t hard_limit = window + std::min(INITRD_WINDOW_BYTES, HIGHEST_ADDRESS - window);

    memory_block initrd;
    if (!initrd_disabled &&
        fetch_initrd_via_load_file2(loaded_image, &initrd.addr, &initrd.bytes, HIGHEST_ADDRESS,
                                    hard_limit) != EFI_SUCCESS) {
        stub_log(SEVERITY_ERROR "ERROR: Failed to load initrd!\n");
    }
    return initrd;
}

void read_firmware_properties() {
    const auto* properties =
        static_cast<const EFI_PROPERTIES_TABLE*>(firmware_table_by_guid(EFI_PROPERTIES_TABLE_GUID));
    pe_data_non_executable = properties != nullptr &&
                             (properties->MemoryProtectionAttribute &
                              EFI_PROPERTIES_RUNTIME_MEMORY_PROTECTION_NON_EXECUTABLE_PE_DATA) != 0;

    // Firmware without this table supports every runtime service.
    const auto* runtime = static_cast<const EFI_RT_PROPERTIES_TABLE*>(
        firmware_table_by_guid(EFI_RT_PROPERTIES_TABLE_GUID));
    if (runtime != nullptr &&
        (runtime->RuntimeServicesSupported & EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP) == 0) {
        virtual_map_disabled = true;
    }
}

void install_reservation_list() {
    reservation_list_head* list = nullptr;
    if (allocate_pool(EfiLoaderData, sizeof *list, &list) != EFI_SUCCESS) {
        stub_log(SEVERITY_ERROR "ERROR: Failed to allocate memreserve entry!\n");
        return;
    }
    *list = {};
    if (install_table(RESERVATION_LIST_GUID, list) != EFI_SUCCESS) {
        stub_log(SEVERITY_ERROR "ERROR: Failed to install memreserve config table!\n");
    }
}

// Gathers all that the kernel is handed, and exits boot services. Of the configuration tables, a
// failure takes back the frame buffer's alone.
EFI_STATUS prepare_kernel(EFI_HANDLE image, const EFI_LOADED_IMAGE_PROTOCOL* loaded_image,
                          const char* boot_arguments, kernel_launch& launch) {
    framebuffer_record* const framebuffer = set_up_display();
    scope_guard release_framebuffer{[&] { destroy_framebuffer_table(framebuffer); }};

    kernel_placement placement{};
    EFI_STATUS status = place_kernel_region(&placement);
    if (status != EFI_SUCCESS) {
        return log_failure(status, SEVERITY_ERROR "ERROR: Failed to relocate kernel\n");
    }
    scope_guard release_kernel_region{[&] {
        free_claimed_pages(placement.destination_bytes, placement.kernel_destination);
        free_claimed_pages(placement.reserve_bytes, placement.reserve_addr);
    }};

    copy_tpm_event_log();

    memory_block tree_files;
    status = load_tree_files(loaded_image, boot_arguments, tree_files);
    if (status != EFI_SUCCESS) {
        return log_failure(status, SEVERITY_ERROR "ERROR: Failed to load device tree!\n");
    }
    scope_guard release_tree_files{[&] { free_claimed_pages(tree_files.bytes, tree_files.addr); }};

    uint32_t given_bytes = 0;
    const void* const given_tree = choose_given_tree(tree_files, &given_bytes);

    const memory_block initrd = load_initrd(loaded_image, placement.kernel_destination);
    scope_guard release_initrd{[&] { free_claimed_pages(initrd.bytes, initrd.addr); }};

    publish_boot_seed();
    read_firmware_properties();
    install_reservation_list();

    launch = {placement.kernel_destination, reinterpret_cast<uintptr_t>(given_tree)};
    status = prepare_handoff_tree_and_exit(image, &launch.tree, initrd.addr, initrd.bytes,
                                           boot_arguments, given_tree, given_bytes);
    if (status != EFI_SUCCESS) {
        return log_failure(status,
                           SEVERITY_ERROR "ERROR: Failed to update FDT and exit boot services\n");
    }
    dismiss(release_initrd, release_tree_files, release_kernel_region, release_framebuffer);
    return EFI_SUCCESS;
}

EFI_STATUS run_under_boot_services(EFI_HANDLE image, kernel_launch& launch) {
    EFI_STATUS status = record_cpu_state_and_check_lpae();
    if (status != EFI_SUCCESS) return status;

    EFI_LOADED_IMAGE_PROTOCOL* loaded_image = nullptr;
    status = handle_protocol(image, EFI_LOADED_IMAGE_PROTOCOL_GUID, &loaded_image);
    if (status != EFI_SUCCESS) {
        return log_failure(status, SEVERITY_ERROR "ERROR: Failed to get loaded image protocol\n");
    }

    int boot_arguments_size = 0;
    char* const boot_arguments = load_options_to_utf8(loaded_image, &boot_arguments_size);
    if (boot_arguments == nullptr) {
        return log_failure(EFI_OUT_OF_RESOURCES, SEVERITY_ERROR
                           "ERROR: getting command line via LOADED_IMAGE_PROTOCOL\n");
    }
    scope_guard release_arguments{[&] { free_pool(boot_arguments); }};

    status = apply_boot_options(boot_arguments);
    if (status != EFI_SUCCESS) {
        return log_failure(status, SEVERITY_ERROR "ERROR: Failed to parse options\n");
    }

    stub_log(SEVERITY_INFO "Booting Tevra Kernel...\n");
    status = prepare_kernel(image, loaded_image, boot_arguments, launch);
    if (status == EFI_SUCCESS) dismiss(release_arguments);
    return status;
}

}  // namespace

EFI_STATUS uefi_boot_entry(EFI_HANDLE image, EFI_SYSTEM_TABLE* system_table) {
    firmware_system_table = system_table;
    if (system_table->Hdr.Signature != EFI_SYSTEM_TABLE_SIGNATURE) return EFI_INVALID_PARAMETER;

    kernel_launch launch;
    const EFI_STATUS status = run_under_boot_services(image, launch);
    if (status != EFI_SUCCESS) return status;

    record_cpu_state_at_exit();
    const auto* tree = reinterpret_cast<const void*>(launch.tree);
    start_from_uefi(launch.kernel_destination, tree, fdt_totalsize(tree));
}

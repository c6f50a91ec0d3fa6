#include "stub/runtime/memory_map.h"

#include "stub/runtime/firmware.h"

namespace {

constexpr UINTN FIRST_GUESS_DESCRIPTORS = 32;

// For what the map may still gain when no larger buffer can be had: after ExitBootServices failed.
constexpr UINTN SPARE_DESCRIPTORS = 8;

}  // namespace

EFI_STATUS snapshot_memory_map(const memmap_request* request) {
    UINTN& map_bytes = *request->map_bytes_out;
    UINTN& descriptor_size = *request->descriptor_size_out;
    UINTN& buffer_bytes = *request->buffer_bytes_out;

    for (map_bytes = FIRST_GUESS_DESCRIPTORS * sizeof(EFI_MEMORY_DESCRIPTOR);;
         map_bytes += SPARE_DESCRIPTORS * descriptor_size) {
        buffer_bytes = map_bytes;
        EFI_MEMORY_DESCRIPTOR* map = nullptr;
        EFI_STATUS status = allocate_pool(EfiLoaderData, buffer_bytes, &map);
        if (status != EFI_SUCCESS) return status;

        UINTN key = 0;
        uint32_t version = 0;
        descriptor_size = 0;
        status = boot_services().GetMemoryMap(&map_bytes, map, &key, &descriptor_size, &version);
        if (status == EFI_SUCCESS &&
            (buffer_bytes - map_bytes) / descriptor_size >= SPARE_DESCRIPTORS) {
            *request->map_out = map;
            if (request->descriptor_version_out != nullptr) {
                *request->descriptor_version_out = version;
            }
            if (request->map_key_out != nullptr) *request->map_key_out = key;
            return EFI_SUCCESS;
        }

        free_pool(map);
        if (status != EFI_SUCCESS && status != EFI_BUFFER_TOO_SMALL) return status;
    }
}

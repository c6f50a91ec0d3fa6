#pragma once

#include <cstddef>

#include "memmap_request.h"
#include "uefi/memory.h"

// The whole descriptors of a memory map, stepped by the firmware's descriptor size.
class memory_map_view {
public:
    struct iterator {
        std::byte* position;
        UINTN step;

        EFI_MEMORY_DESCRIPTOR& operator*() const {
            return *reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(position);
        }
        void operator++() { position += step; }
        bool operator!=(const std::byte* end) const {
            return static_cast<UINTN>(end - position) >= step;
        }
    };

    memory_map_view(EFI_MEMORY_DESCRIPTOR* map, UINTN map_bytes, UINTN descriptor_size)
        : first_(reinterpret_cast<std::byte*>(map)), bytes_(map_bytes), step_(descriptor_size) {}

    explicit memory_map_view(const memmap_request& request)
        : memory_map_view(*request.map_out, *request.map_bytes_out, *request.descriptor_size_out) {}

    [[nodiscard]] iterator begin() const { return {first_, step_}; }
    [[nodiscard]] const std::byte* end() const { return first_ + bytes_; }

    [[nodiscard]] UINTN descriptor_size() const { return step_; }

private:
    std::byte* first_;
    UINTN bytes_;
    UINTN step_;
};

constexpr bool is_runtime(const EFI_MEMORY_DESCRIPTOR& region) {
    return (region.Attribute & EFI_MEMORY_RUNTIME) != 0;
}

constexpr uint64_t region_bytes(const EFI_MEMORY_DESCRIPTOR& region) {
    return region.NumberOfPages * EFI_PAGE_SIZE;
}

// Copies the firmware's map into a new pool buffer that has room for 8 more descriptors at least.
// On failure nothing is held.
EFI_STATUS snapshot_memory_map(const memmap_request* request);

// The protocols that a scripted firmware may offer. Each joins the current one when it is created.
#pragma once

#include <optional>

#include "tests/host/support/scripted_firmware.h"
#include "uefi/file_system.h"
#include "uefi/graphics_output.h"
#include "uefi/load_file2.h"
#include "uefi/pci_io.h"
#include "uefi/rng.h"
#include "uefi/tcg2.h"

// Bytes that differ from place to place and from seed to seed.
blob pattern(size_t size, uint32_t seed = 1);

blob bytes_at(uintptr_t address, size_t size);

// The image's own volume. No file may be left open.
struct scripted_volume : EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
    struct file {
        blob contents;
        std::optional<uint64_t> reported_size = {};
        uint64_t attribute = ARCHIVE;
    };
    static constexpr uint64_t DIRECTORY = 0x10, ARCHIVE = 0x20;
    static constexpr size_t LONGEST_READ = 1000;

    std::map<std::u16string, file> files;
    std::vector<std::u16string> names_asked_for;
    int open_handles = 0;

    explicit scripted_volume(std::map<std::u16string, file> initial_files);
    ~scripted_volume();
};

struct scripted_initrd : EFI_LOAD_FILE2_PROTOCOL {
    blob contents;
    UINTN announced_size;

    explicit scripted_initrd(const blob& offered);
};

struct scripted_rng : EFI_RNG_PROTOCOL {
    static constexpr uint32_t RAW_PATTERN = 7;
    static constexpr uint32_t DEFAULT_PATTERN = 8;

    scripted_rng();
};

using display_mode = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION;

display_mode mode_of(uint32_t width, uint32_t height,
                     EFI_GRAPHICS_PIXEL_FORMAT format = PixelBlueGreenRedReserved8BitPerColor,
                     EFI_PIXEL_BITMASK masks = {});

struct scripted_display : EFI_GRAPHICS_OUTPUT_PROTOCOL {
    std::vector<display_mode> modes;
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE state{};

    explicit scripted_display(std::vector<display_mode> offered, uint32_t current = 0);
    void tag_as_console();
};

struct scripted_pci_device : EFI_PCI_IO_PROTOCOL {
    UINTN bus;
    uint16_t device_class;
    uint16_t command;

    scripted_pci_device(UINTN on_bus, uint16_t of_class, uint16_t with_command = 0x0107);
};

struct scripted_tpm : EFI_TCG2_PROTOCOL {
    EFI_TCG2_EVENT_LOG_FORMAT format = EFI_TCG2_EVENT_LOG_FORMAT_TCG_2;
    blob log;
    EFI_PHYSICAL_ADDRESS location;
    EFI_PHYSICAL_ADDRESS last_entry;

    explicit scripted_tpm(const std::vector<blob>& entries);
};

// Entries of an event log. Those of TCG 2 have a 20-byte and a 32-byte digest.
blob legacy_event(uint32_t data_bytes);
blob first_agile_event();
blob agile_event(uint32_t data_bytes, uint32_t type = 5);
blob final_events_table(uint64_t count, const std::vector<blob>& events);

// With a little-endian word written at `offset`.
blob patched(blob entry, size_t offset, uint32_t word);

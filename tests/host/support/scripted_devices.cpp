/*
 * Implements UEFI protocols as objects whose state a test can set and inspect. The constructors of
 * the scripted_ types fill in function pointers that get back to the object by casting `self`, and
 * register it with the current scripted_firmware, which must exist first and keeps a raw pointer.
 * The services run through scripted_firmware::call, so a scripted failure skips the lambda passed
 * to it and whatever that would have written. The functions at the end put together event logs and
 * tables byte by byte for the TPM.
 */
#include "tests/host/support/scripted_devices.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace {

scripted_firmware& fw() {
    return scripted_firmware::current();
}

blob joined(const std::vector<blob>& parts) {
    blob whole;
    for (const blob& part : parts) whole.insert(whole.end(), part.begin(), part.end());
    // Asks for the spare capacity that insert may leave to be dropped, so that a read past the
    // last byte does not land in memory still allocated.
    whole.shrink_to_fit();
    return whole;
}

template <typename Number>
blob little_endian(Number value) {
    blob stored(sizeof value);
    memcpy(stored.data(), &value, sizeof value);
    return stored;
}

constexpr auto u16 = little_endian<uint16_t>;
constexpr auto u32 = little_endian<uint32_t>;
constexpr auto u64 = little_endian<uint64_t>;

// The root directory when `source` is null.
struct file_handle : EFI_FILE_PROTOCOL {
    scripted_volume& volume;
    const scripted_volume::file* source;
    size_t position = 0;

    file_handle(scripted_volume& on_volume, const scripted_volume::file* of_file)
        : EFI_FILE_PROTOCOL{}, volume(on_volume), source(of_file) {
        // Counted up here and down in close, so each handle that Open or OpenVolume gives out
        // needs its own Close before the volume is destroyed.
        ++volume.open_handles;
        Open = open;
        Close = close;
        Read = read;
        GetInfo = get_info;
    }

    static EFI_STATUS open(EFI_FILE_PROTOCOL* self, EFI_FILE_PROTOCOL** opened,
                           const char16_t* name, uint64_t mode, uint64_t /*attributes*/) {
        EXPECT_EQ(mode, EFI_FILE_MODE_READ);
        scripted_volume& volume = static_cast<file_handle*>(self)->volume;
        volume.names_asked_for.emplace_back(name);
        return fw().call("Open", [&] {
            // Checked first because files[name] would add an empty file for an unknown name. The
            // address given to the handle stays valid, as std::map does not move its elements.
            if (!volume.files.contains(name)) return EFI_NOT_FOUND;
            *opened = new file_handle{volume, &volume.files[name]};
            return EFI_SUCCESS;
        });
    }

    static EFI_STATUS close(EFI_FILE_PROTOCOL* self) {
        // Takes ownership, so the handle is freed on return even when Close is made to fail.
        const std::unique_ptr<file_handle> handle{static_cast<file_handle*>(self)};
        --handle->volume.open_handles;
        return fw().release("Close", handle->source != nullptr ? "file" : "root");
    }

    static EFI_STATUS read(EFI_FILE_PROTOCOL* self, UINTN* size, void* buffer) {
        auto& handle = *static_cast<file_handle*>(self);
        // Gives at most LONGEST_READ bytes a call and moves on by as much: a file of 2500 bytes
        // read into a large buffer comes as 1000, 1000 and 500, then 0 at the end.
        return fw().call("Read", [&] {
            const blob& contents = handle.source->contents;
            *size =
                std::min({*size, contents.size() - handle.position, scripted_volume::LONGEST_READ});
            std::copy_n(contents.data() + handle.position, *size, static_cast<uint8_t*>(buffer));
            handle.position += *size;
            return EFI_SUCCESS;
        });
    }

    static EFI_STATUS get_info(EFI_FILE_PROTOCOL* self, const EFI_GUID* /*type*/, UINTN* size,
                               void* buffer) {
        const scripted_volume::file& file = *static_cast<file_handle*>(self)->source;
        return fw().call("GetInfo", [&] {
            // Fields that are not set below hold 0xee bytes, so code that relies on them does not
            // find convenient zeros.
            memset(buffer, 0xee, *size);
            auto& info = *static_cast<EFI_FILE_INFO*>(buffer);
            info.FileSize = file.reported_size.value_or(file.contents.size());
            info.Attribute = file.attribute;
            return EFI_SUCCESS;
        });
    }
};

}  // namespace

blob pattern(size_t size, uint32_t seed) {
    // The same seed gives the same bytes, and a shorter pattern is the beginning of a longer one.
    // Seeds 0 and 1 coincide, as the generator turns 0 into 1.
    std::minstd_rand random{seed};
    blob result(size);
    for (uint8_t& byte : result) byte = static_cast<uint8_t>(random() >> 8);
    return result;
}

blob bytes_at(uintptr_t address, size_t size) {
    const auto* first = reinterpret_cast<const uint8_t*>(address);
    return {first, first + size};
}

scripted_volume::scripted_volume(std::map<std::u16string, file> initial_files)
    : EFI_SIMPLE_FILE_SYSTEM_PROTOCOL{}, files(std::move(initial_files)) {
    OpenVolume = [](EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* self, EFI_FILE_PROTOCOL** root) {
        return fw().call("OpenVolume", [&] {
            *root = new file_handle{*static_cast<scripted_volume*>(self), nullptr};
            return EFI_SUCCESS;
        });
    };
    // The object's address doubles as its handle, so following DeviceHandle from the loaded image
    // leads to this volume.
    fw().loaded_image.DeviceHandle = this;
    // The interface travels as void*, so the protocol base must stay at the start of the object;
    // adding a virtual function would move it.
    fw().add_protocol(this, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, this);
}

scripted_volume::~scripted_volume() {
    EXPECT_EQ(open_handles, 0);
}

scripted_initrd::scripted_initrd(const blob& offered)
    : EFI_LOAD_FILE2_PROTOCOL{}, contents(offered), announced_size(offered.size()) {
    LoadFile = [](EFI_LOAD_FILE2_PROTOCOL* self, const EFI_DEVICE_PATH_PROTOCOL* path,
                  BOOLEAN boot_policy, UINTN* size, void* buffer) {
        EXPECT_TRUE(path->Type == END_DEVICE_PATH_TYPE && !boot_policy);
        const auto& initrd = *static_cast<scripted_initrd*>(self);
        const UINTN room = std::exchange(*size, 1);  // What a failed call leaves there is no size.
        // A call with too little room learns announced_size, a successful one gets the true
        // length. Announcing 100 bytes for 60 thus leaves the caller with a partly filled buffer.
        return fw().call("LoadFile", [&] {
            *size = initrd.announced_size;
            if (room < initrd.announced_size) return EFI_BUFFER_TOO_SMALL;
            std::ranges::copy(initrd.contents, static_cast<uint8_t*>(buffer));
            *size = initrd.contents.size();
            return EFI_SUCCESS;
        });
    };
    fw().add_protocol(this, EFI_LOAD_FILE2_PROTOCOL_GUID, this);
}

scripted_rng::scripted_rng() : EFI_RNG_PROTOCOL{} {
    GetRNG = [](EFI_RNG_PROTOCOL*, const EFI_GUID* algorithm, UINTN size, uint8_t* value) {
        EXPECT_TRUE(algorithm == nullptr ||
                    *algorithm == guid("e43176d7-b6e8-4827-b784-7ffdc4b68561"));
        // The two seeds let a test tell from the bytes which algorithm was asked for. Repeated
        // calls give the same bytes.
        return fw().call("GetRNG", [&] {
            std::ranges::copy(pattern(size, algorithm != nullptr ? RAW_PATTERN : DEFAULT_PATTERN),
                              value);
            return EFI_SUCCESS;
        });
    };
    fw().add_protocol(this, EFI_RNG_PROTOCOL_GUID, this);
}

display_mode mode_of(uint32_t width, uint32_t height, EFI_GRAPHICS_PIXEL_FORMAT format,
                     EFI_PIXEL_BITMASK masks) {
    return {0, width, height, format, masks, width};
}

scripted_display::scripted_display(std::vector<display_mode> offered, uint32_t current)
    : EFI_GRAPHICS_OUTPUT_PROTOCOL{}, modes(std::move(offered)) {
    // Info points into modes, so modes must not be resized afterwards. A current index outside it
    // throws.
    state = {static_cast<uint32_t>(modes.size()), current, &modes.at(current), 0, 0x90000000, 0};
    Mode = &state;
    QueryMode = [](EFI_GRAPHICS_OUTPUT_PROTOCOL* self, uint32_t number, UINTN* size,
                   display_mode** info) {
        // The mode goes into a new pool that the caller must free. It is allocated directly, so no
        // AllocatePool call is recorded.
        return fw().call("QueryMode", [&] {
            *size = sizeof(display_mode);
            *info = new (fw().allocate(EfiLoaderData, *size))
                display_mode{static_cast<scripted_display*>(self)->modes.at(number)};
            return EFI_SUCCESS;
        });
    };
    SetMode = [](EFI_GRAPHICS_OUTPUT_PROTOCOL* self, uint32_t number) {
        return fw().call("SetMode", [&] {
            self->Mode->Mode = number;
            self->Mode->Info = &static_cast<scripted_display*>(self)->modes.at(number);
            return EFI_SUCCESS;
        });
    };
    fw().add_protocol(this, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, this);
}

void scripted_display::tag_as_console() {
    fw().add_protocol(this, guid("d3b36f2c-d551-11d4-9a46-0090273fc14d"), nullptr);
}

scripted_pci_device::scripted_pci_device(UINTN on_bus, uint16_t of_class, uint16_t with_command)
    : EFI_PCI_IO_PROTOCOL{}, bus(on_bus), device_class(of_class), command(with_command) {
    GetLocation = [](EFI_PCI_IO_PROTOCOL* self, UINTN*, UINTN* bus_out, UINTN*, UINTN*) {
        *bus_out = static_cast<scripted_pci_device*>(self)->bus;
        return fw().call("GetLocation", [] { return EFI_SUCCESS; });
    };
    Pci.Read = [](EFI_PCI_IO_PROTOCOL* self, auto, uint32_t offset, UINTN, void* word) {
        const auto& device = *static_cast<scripted_pci_device*>(self);
        // Two registers exist, the command at 0x04 and the class at 0x0a; at() throws for another
        // offset.
        const std::map<uint32_t, uint16_t> space{{0x04, device.command},
                                                 {0x0a, device.device_class}};
        *static_cast<uint16_t*>(word) = space.at(offset);
        return fw().call("Pci.Read", [] { return EFI_SUCCESS; });
    };
    Pci.Write = [](EFI_PCI_IO_PROTOCOL* self, auto, uint32_t offset, UINTN, void* word) {
        EXPECT_EQ(offset, 0x04U);
        return fw().call("Pci.Write", [&] {
            static_cast<scripted_pci_device*>(self)->command = *static_cast<uint16_t*>(word);
            return EFI_SUCCESS;
        });
    };
    fw().add_protocol(this, EFI_PCI_IO_PROTOCOL_GUID, this);
}

// log has to be declared before location and last_entry, which are worked out from it in
// declaration order. There must be at least one entry. With sizes of 69, 77 and 82, last_entry
// lies 146 bytes in.
scripted_tpm::scripted_tpm(const std::vector<blob>& entries)
    : EFI_TCG2_PROTOCOL{},
      log(joined(entries)),
      location(reinterpret_cast<uintptr_t>(log.data())),
      last_entry(location + log.size() - entries.back().size()) {
    GetEventLog = [](EFI_TCG2_PROTOCOL* self, EFI_TCG2_EVENT_LOG_FORMAT wanted,
                     EFI_PHYSICAL_ADDRESS* location_out, EFI_PHYSICAL_ADDRESS* last_out, BOOLEAN*) {
        const auto& tpm = *static_cast<scripted_tpm*>(self);
        return fw().call("GetEventLog", [&] {
            if (wanted != tpm.format) return EFI_INVALID_PARAMETER;
            *location_out = tpm.location;
            *last_out = tpm.last_entry;
            return EFI_SUCCESS;
        });
    };
    fw().add_protocol(this, EFI_TCG2_PROTOCOL_GUID, this);
}

blob legacy_event(uint32_t data_bytes) {
    return joined({u32(1), u32(5), pattern(20), u32(data_bytes), pattern(data_bytes)});
}

blob first_agile_event() {
    const std::string_view signature{"Spec ID Event03\0", 16};
    // A 32-byte header in the older layout, then 37 bytes of data that list the two algorithms
    // with their digest sizes, 20 and 32.
    return joined({u32(0),
                   u32(3),
                   blob(20),
                   u32(37),
                   {signature.begin(), signature.end()},
                   u32(0),
                   {0, 2, 0, 1},
                   u32(2),
                   u16(0x04),
                   u16(20),
                   u16(0x0b),
                   u16(32),
                   {0}});
}

blob agile_event(uint32_t data_bytes, uint32_t type) {
    // 72 bytes come before the data: 12 up to the digests, 22 and 34 for these with their
    // algorithms, 4 for the data size.
    return joined({u32(7), u32(type), u32(2), u16(0x04), pattern(20), u16(0x0b), pattern(32),
                   u32(data_bytes), pattern(data_bytes)});
}

blob final_events_table(uint64_t count, const std::vector<blob>& events) {
    // The count is taken as given and may differ from the number of events.
    return joined({u64(1), u64(count), joined(events)});
}

blob patched(blob entry, size_t offset, uint32_t word) {
    // Replaces four bytes, so patching a shorter field also overwrites what follows it, and offset
    // + 4 must not exceed the entry's size.
    memcpy(&entry.at(offset), &word, sizeof word);
    return entry;
}

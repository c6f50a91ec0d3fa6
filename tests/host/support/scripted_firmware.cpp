/*
 * Plays a UEFI firmware inside the test process. The constructor makes the object the current one,
 * resets global flags and fills the service tables with captureless lambdas that find their state
 * through fw(). Requests run through call, which notes the name and applies scripted failures
 * before it does the work; services that give something back do so first and go through release.
 * Memory is a list of typed regions that retype splits, backed by real pages that AddressSanitizer
 * guards until they are claimed. After a successful ExitBootServices only SetVirtualAddressMap is
 * expected.
 */
#include "tests/host/support/scripted_firmware.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include "option_flags.h"
#include "stub/boot/virtual_map.h"
#include "stub/runtime/display_request.h"
#include "stub/runtime/firmware.h"
#include "tests/host/support/stand_ins.h"

namespace {

// Not zero, so that code which counts on a fresh pool being cleared shows up in comparisons.
constexpr uint8_t STALE_BYTE = 0xa5;
constexpr uint32_t DESCRIPTOR_VERSION = 1;

scripted_firmware* running = nullptr;

scripted_firmware& fw() {
    return scripted_firmware::current();
}

void restore_globals() {
    // References to globals that outlive a single test. Their values at the time the first
    // scripted_firmware is created are kept and written back for each later one, so a test may
    // change them freely. Another global that tests change has to be added to this list.
    auto globals =
        std::tie(message_threshold, initrd_disabled, virtual_map_disabled, quiesce_pci_on_exit,
                 random_base_disabled, chunking_disabled, spare_policy_flag, display_request,
                 pe_data_non_executable, scripted_processor, inflated_size_trailer);
    static const auto initial =
        std::apply([](auto&... each) { return std::make_tuple(each...); }, globals);
    globals = initial;
}

// Only pages that are claimed may be touched.
void set_accessible(uint64_t start, uint64_t pages, bool accessible) {
    // Maps the simulated RAM once per process at its fixed address and poisons all of it.
    // MAP_FIXED_NOREPLACE makes the call fail rather than replace a mapping that is already there.
    static const bool mapped = [] {
        void* ram = mmap(reinterpret_cast<void*>(RAM_START), RAM_BYTES, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (ram != MAP_FAILED) __asan_poison_memory_region(ram, RAM_BYTES);
        return ram != MAP_FAILED;
    }();
    ASSERT_TRUE(mapped);

    const uint64_t size = pages * EFI_PAGE_SIZE;
    // Regions outside the simulated RAM are entries in the list with no memory mapped for them
    // here.
    if (start < RAM_START || start + size > RAM_START + RAM_BYTES) return;
    (accessible ? __asan_unpoison_memory_region : __asan_poison_memory_region)(
        reinterpret_cast<void*>(start), size);
}

uint64_t end_of(const EFI_MEMORY_DESCRIPTOR& region) {
    return region.PhysicalStart + region_bytes(region);
}

}  // namespace

EFI_MEMORY_DESCRIPTOR free_region(uint64_t start, uint64_t size, uint64_t attribute) {
    return {EfiConventionalMemory, start, 0, size / EFI_PAGE_SIZE, attribute};
}

EFI_MEMORY_DESCRIPTOR runtime_region(uint64_t start, uint64_t pages) {
    return {EfiRuntimeServicesData, start, 0, pages, EFI_MEMORY_RUNTIME};
}

std::string pool_of(size_t size) {
    return "pool of " + std::to_string(size);
}

std::string pages_at(uint64_t address, uint64_t pages) {
    std::ostringstream text;
    text << pages << " pages at 0x" << std::hex << address;
    return text.str();
}

scripted_firmware::scripted_firmware()
    : regions{free_region(RAM_START, RAM_BYTES), runtime_region(0x7fe05000, 3),
              runtime_region(0x7ff00000, 16)} {
    // Comes before the services are offered, since they reach the object through this pointer.
    running = this;
    restore_globals();
    firmware_system_table = &system_table;
    system_table.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
    system_table.BootServices = &boot_;
    system_table.RuntimeServices = &runtime_;
    system_table.ConIn = &input_;
    system_table.ConOut = &output_;

    offer_memory_services();
    offer_protocol_services();
    offer_console_and_events();
    offer_runtime_services();
    add_protocol(image_handle, EFI_LOADED_IMAGE_PROTOCOL_GUID, &loaded_image);
}

scripted_firmware::~scripted_firmware() {
    EXPECT_EQ(open_events, 0);
    // Pools still held are freed without complaint, so a test that cares about leaks has to check
    // before this point.
    for (const auto& [buffer, details] : pools) free(buffer);
    for (const EFI_MEMORY_DESCRIPTOR& region : regions) {
        if (region.Type != EfiLoaderData) continue;
        // The mapping outlives this object, so pages left claimed would stay accessible to the
        // next one.
        set_accessible(region.PhysicalStart, region.NumberOfPages, false);
    }
}

scripted_firmware& scripted_firmware::current() {
    return *running;
}

void scripted_firmware::set_load_options(std::u16string_view text) {
    const auto* first = reinterpret_cast<const uint8_t*>(text.data());
    // The length is in bytes and no terminator is added, so a text of "ab" gives 4.
    set_raw_load_options({first, first + text.size() * sizeof(char16_t)});
}

// At an odd address, and with nothing readable behind them.
void scripted_firmware::set_raw_load_options(const blob& options) {
    // The extra first byte shifts the options off the even address of the allocation. As a member,
    // the buffer stays alive after the call.
    load_options_ = blob(options.size() + 1);
    std::ranges::copy(options, load_options_.begin() + 1);
    loaded_image.LoadOptions = load_options_.data() + 1;
    loaded_image.LoadOptionsSize = static_cast<uint32_t>(options.size());
}

void scripted_firmware::add_protocol(EFI_HANDLE handle, const EFI_GUID& protocol, void* interface) {
    protocols_.push_back({handle, protocol, interface});
}

void scripted_firmware::set_table(const EFI_GUID& table_guid, void* table) {
    std::erase_if(tables_, [&](const auto& entry) { return entry.VendorGuid == table_guid; });
    if (table != nullptr) tables_.push_back({table_guid, table});
    // Published anew each time, as adding an entry may have moved the others.
    system_table.ConfigurationTable = tables_.data();
    system_table.NumberOfTableEntries = tables_.size();
}

void* scripted_firmware::table(const EFI_GUID& table_guid) const {
    const auto entry = std::ranges::find(tables_, table_guid, &EFI_CONFIGURATION_TABLE::VendorGuid);
    return entry == tables_.end() ? nullptr : entry->VendorTable;
}

void* scripted_firmware::allocate(EFI_MEMORY_TYPE type, size_t size) {
    void* buffer = memset(malloc(size), STALE_BYTE, size);
    pools[buffer] = {type, size};
    change_map();
    return buffer;
}

void scripted_firmware::fail(const std::string& call, EFI_STATUS status, size_t occurrence) {
    // Occurrences count from 1 for each name, since call records the name before it looks here;
    // fail_call_number counts all calls together from 0.
    named_failures_[{call, occurrence}] = status;
}

void scripted_firmware::fail_call_number(size_t index, EFI_STATUS status) {
    numbered_failures_[index] = status;
}

size_t scripted_firmware::count(const std::string& call) const {
    return static_cast<size_t>(std::ranges::count(calls, call));
}

strings scripted_firmware::held_pages() const {
    strings held;
    // Neighbouring claims are listed separately, as retype does not join regions.
    for (const EFI_MEMORY_DESCRIPTOR& region : regions) {
        if (region.Type != EfiLoaderData) continue;
        held.push_back(pages_at(region.PhysicalStart, region.NumberOfPages));
    }
    return held;
}

EFI_STATUS scripted_firmware::call(const std::string& name,
                                   const std::function<EFI_STATUS()>& serve) {
    EXPECT_EQ(exited, name == "SetVirtualAddressMap") << name << " on the wrong side of the exit";
    if (before_call) before_call(name);
    calls.push_back(name);

    // The call is already in the list, so its index is the size less one. A failure returned from
    // here on skips serve, so the work is not done and the outputs that serve would set stay as
    // they were.
    if (numbered_failures_.contains(calls.size() - 1)) return numbered_failures_[calls.size() - 1];
    // A failure for this very occurrence takes precedence over one for EVERY_TIME.
    for (const size_t occurrence : {count(name), EVERY_TIME}) {
        if (named_failures_.contains({name, occurrence})) {
            return named_failures_[{name, occurrence}];
        }
    }
    return serve();
}

EFI_STATUS scripted_firmware::release(const std::string& name, const std::string& what) {
    // The callers have already given up the resource, so a scripted failure changes only the
    // status they return.
    releases.push_back(what);
    change_map();
    return call(name, [] { return EFI_SUCCESS; });
}

// Splits the one region that holds all of the pages, if it has the type `from`.
bool scripted_firmware::retype(uint64_t start, uint64_t pages, EFI_MEMORY_TYPE from,
                               EFI_MEMORY_TYPE to) {
    const uint64_t end = start + pages * EFI_PAGE_SIZE;
    // All pages must lie in one region. Since freed pieces are not joined again, two adjacent
    // claims that were freed separately cannot be claimed as one.
    const auto holder = std::ranges::find_if(regions, [&](const auto& region) {
        return region.Type == from && region.PhysicalStart <= start && end <= end_of(region);
    });
    if (holder == regions.end() || pages == 0 || start % EFI_PAGE_SIZE != 0) return false;

    const EFI_MEMORY_DESCRIPTOR whole = *holder;
    auto part = [&](EFI_MEMORY_TYPE type, uint64_t first, uint64_t last) {
        return EFI_MEMORY_DESCRIPTOR{type, first, 0, (last - first) / EFI_PAGE_SIZE,
                                     whole.Attribute};
    };
    // Taking 2 pages at page 4 of a 16-page region gives parts of 4, 2 and 10 pages. A claim at an
    // edge of the region leaves an empty part, which is dropped next.
    regions.insert(regions.erase(holder), {part(from, whole.PhysicalStart, start),
                                           part(to, start, end), part(from, end, end_of(whole))});
    std::erase_if(regions, [](const auto& region) { return region.NumberOfPages == 0; });
    set_accessible(start, pages, to == EfiLoaderData);
    change_map();
    return true;
}

EFI_STATUS scripted_firmware::allocate_pages(EFI_ALLOCATE_TYPE how, UINTN pages,
                                             EFI_PHYSICAL_ADDRESS& address) {
    if (how == AllocateAddress) {
        return retype(address, pages, EfiConventionalMemory, EfiLoaderData) ? EFI_SUCCESS
                                                                            : EFI_NOT_FOUND;
    }
    // Here address is the last byte allowed, not an exclusive end.
    page_limits.push_back(address);
    // Goes from the last region down, so the highest fit comes first as long as the list is sorted
    // by address.
    for (size_t index = regions.size(); index-- > 0;) {
        // With a limit of RAM_START + 0xfff, one page ends at RAM_START + 0x1000 and so starts at
        // RAM_START. A limit inside a page gives an unaligned start, which retype turns down.
        const uint64_t top = std::min(end_of(regions[index]), address + 1);
        // Without this check the subtraction below would wrap around.
        if (top < pages * EFI_PAGE_SIZE) continue;
        if (retype(top - pages * EFI_PAGE_SIZE, pages, EfiConventionalMemory, EfiLoaderData)) {
            address = top - pages * EFI_PAGE_SIZE;
            return EFI_SUCCESS;
        }
    }
    return EFI_OUT_OF_RESOURCES;
}

void scripted_firmware::offer_memory_services() {
    boot_.AllocatePages = [](auto how, auto type, UINTN pages, EFI_PHYSICAL_ADDRESS* address) {
        EXPECT_EQ(type, EfiLoaderData);
        return fw().call("AllocatePages",
                         [&] { return fw().allocate_pages(how, pages, *address); });
    };
    boot_.FreePages = [](EFI_PHYSICAL_ADDRESS address, UINTN pages) {
        EXPECT_TRUE(fw().retype(address, pages, EfiLoaderData, EfiConventionalMemory))
            << pages_at(address, pages) << " are not held";
        return fw().release("FreePages", pages_at(address, pages));
    };
    boot_.AllocatePool = [](EFI_MEMORY_TYPE type, UINTN size, void** buffer) {
        return fw().call("AllocatePool", [&] {
            if (size > LARGEST_POOL) return EFI_OUT_OF_RESOURCES;
            *buffer = fw().allocate(type, size);
            return EFI_SUCCESS;
        });
    };
    boot_.FreePool = [](void* buffer) {
        // A table has to be uninstalled before its memory is freed, or the system table would
        // point at a dead buffer.
        EXPECT_EQ(std::ranges::count(fw().tables_, buffer, &EFI_CONFIGURATION_TABLE::VendorTable),
                  0)
            << "a table is released while it is installed";
        // at() throws for a pointer that is not a live pool. The contents are kept in
        // last_freed_pool, so a test can still look at them after the release.
        const size_t size = fw().pools.at(buffer).size;
        fw().last_freed_pool.assign(static_cast<uint8_t*>(buffer),
                                    static_cast<uint8_t*>(buffer) + size);
        fw().pools.erase(buffer);
        free(buffer);
        return fw().release("FreePool", pool_of(size));
    };
    boot_.GetMemoryMap = [](UINTN* size, EFI_MEMORY_DESCRIPTOR* map, UINTN* key, UINTN* step,
                            uint32_t* version) {
        return fw().call("GetMemoryMap", [&] {
            *step = fw().descriptor_size;
            // The needed size is stored whether or not there is room, so a caller that is refused
            // can retry with it.
            const UINTN room = std::exchange(*size, fw().regions.size() * *step);
            if (room < *size) return EFI_BUFFER_TOO_SMALL;
            auto region = fw().regions.begin();
            // The slots lie descriptor_size apart, which need not be
            // sizeof(EFI_MEMORY_DESCRIPTOR), so a caller has to walk the map by the step it was
            // given.
            for (EFI_MEMORY_DESCRIPTOR& slot : memory_map_view{map, *size, *step}) slot = *region++;
            *key = fw().map_key_;
            *version = DESCRIPTOR_VERSION;
            return EFI_SUCCESS;
        });
    };
    boot_.ExitBootServices = [](EFI_HANDLE image, UINTN key) {
        EXPECT_EQ(image, fw().image_handle);
        return fw().call("ExitBootServices", [&] {
            // A key that no longer matches leaves exited false, so the caller can still fetch the
            // map again and retry.
            fw().exited = key == fw().map_key_;
            return fw().exited ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
        });
    };
}

std::vector<scripted_firmware::protocol_entry> scripted_firmware::offering(
    const EFI_GUID* protocol) const {
    // Registration order is kept, so LocateProtocol and LocateDevicePath pick the entry added
    // first.
    std::vector<protocol_entry> found = protocols_;
    std::erase_if(found, [&](const protocol_entry& entry) { return entry.protocol != *protocol; });
    return found;
}

void scripted_firmware::offer_protocol_services() {
    boot_.HandleProtocol = [](EFI_HANDLE handle, const EFI_GUID* protocol, void** interface) {
        return fw().call("HandleProtocol", [&] {
            for (const protocol_entry& entry : fw().offering(protocol)) {
                if (entry.handle != handle) continue;
                *interface = entry.interface;
                return EFI_SUCCESS;
            }
            return EFI_UNSUPPORTED;
        });
    };
    boot_.LocateProtocol = [](const EFI_GUID* protocol, void* /*registration*/, void** interface) {
        return fw().call("LocateProtocol", [&] {
            if (fw().offering(protocol).empty()) return EFI_NOT_FOUND;
            *interface = fw().offering(protocol).front().interface;
            return EFI_SUCCESS;
        });
    };
    boot_.LocateHandle = [](auto, const EFI_GUID* protocol, void*, UINTN* size,
                            EFI_HANDLE* buffer) {
        return fw().call("LocateHandle", [&] {
            const std::vector found = fw().offering(protocol);
            if (found.empty()) return EFI_NOT_FOUND;
            // Sizes are in bytes: three handles need 24 where a pointer has 8.
            const UINTN room = std::exchange(*size, found.size() * sizeof(EFI_HANDLE));
            if (room < *size) return EFI_BUFFER_TOO_SMALL;
            std::ranges::transform(found, buffer, &protocol_entry::handle);
            return EFI_SUCCESS;
        });
    };
    boot_.LocateDevicePath = [](const EFI_GUID* protocol, const EFI_DEVICE_PATH_PROTOCOL** path,
                                EFI_HANDLE* handle) {
        return fw().call("LocateDevicePath", [&] {
            // On success the path moves past one node: its Length in bytes is turned into a count
            // of headers, the unit in which the pointer advances. The rest of the path is left for
            // the caller.
            if (fw().offering(protocol).empty()) return EFI_NOT_FOUND;
            *handle = fw().offering(protocol).front().handle;
            *path += (*path)->Length / sizeof **path;
            return EFI_SUCCESS;
        });
    };
    boot_.InstallConfigurationTable = [](const EFI_GUID* table_guid, void* table) {
        return fw().call("InstallConfigurationTable", [&] {
            fw().set_table(*table_guid, table);
            return EFI_SUCCESS;
        });
    };
    boot_.DisconnectController = [](EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child) {
        EXPECT_TRUE(driver == nullptr && child == nullptr);
        fw().disconnected.push_back(controller);
        return fw().call("DisconnectController", [] { return EFI_SUCCESS; });
    };
}

void scripted_firmware::offer_console_and_events() {
    output_.OutputString = [](auto*, const char16_t* text) {
        fw().change_map();  // Printing may allocate.
        // Carriage returns are dropped and each unit outside ASCII becomes one '?', so a surrogate
        // pair shows as two. console_pieces keeps the text as it came.
        for (const char16_t unit : fw().console_pieces.emplace_back(text)) {
            if (unit != u'\r') fw().console += unit < 0x80 ? static_cast<char>(unit) : '?';
        }
        return fw().call("OutputString", [] { return EFI_SUCCESS; });
    };
    input_.WaitForKey = &input_;
    input_.ReadKeyStroke = [](auto*, EFI_INPUT_KEY* key) {
        *key = {0, u'k'};
        return fw().call("ReadKeyStroke", [] { return EFI_SUCCESS; });
    };
    boot_.CreateEvent = [](uint32_t type, UINTN, void*, void*, EFI_EVENT* event) {
        EXPECT_EQ(type, EVT_TIMER);
        // Events share the address of the counter as their handle, which tells a timer from the
        // key but not one timer from another.
        return fw().call("CreateEvent", [&] {
            *event = &++fw().open_events;
            return EFI_SUCCESS;
        });
    };
    boot_.SetTimer = [](EFI_EVENT, EFI_TIMER_DELAY, uint64_t units) {
        fw().timer_units = units;
        return fw().call("SetTimer", [] { return EFI_SUCCESS; });
    };
    boot_.WaitForEvent = [](UINTN count, const EFI_EVENT* events, UINTN* index) {
        // Nothing really waits: key_is_pressed decides which event counts as signalled. If that
        // event is not in the list, the index comes out equal to count.
        EFI_EVENT signalled = fw().key_is_pressed ? fw().input_.WaitForKey : &fw().open_events;
        *index = static_cast<UINTN>(std::find(events, events + count, signalled) - events);
        return fw().call("WaitForEvent", [] { return EFI_SUCCESS; });
    };
    boot_.CloseEvent = [](EFI_EVENT event) {
        EXPECT_EQ(event, &fw().open_events);
        --fw().open_events;
        return fw().release("CloseEvent", "event");
    };
    boot_.Stall = [](UINTN microseconds) {
        fw().stalled_microseconds += microseconds;
        return fw().call("Stall", [] { return EFI_SUCCESS; });
    };
}

void scripted_firmware::offer_runtime_services() {
    runtime_.GetVariable = [](const char16_t* name, const EFI_GUID* vendor, uint32_t* attributes,
                              UINTN* size, void* data) {
        return fw().call("GetVariable", [&] {
            const auto found = fw().variables.find(name);
            // Variables are found by name alone, so one stored for another vendor counts as
            // missing.
            if (found == fw().variables.end() || found->second.vendor != *vendor) {
                return EFI_NOT_FOUND;
            }
            const variable& stored = found->second;
            // The stored size is reported in either case, so a call with size 0 can ask for it.
            // Attributes are written on success only.
            if (std::exchange(*size, stored.data.size()) < stored.data.size()) {
                return EFI_BUFFER_TOO_SMALL;
            }
            std::ranges::copy(stored.data, static_cast<uint8_t*>(data));
            if (attributes != nullptr) *attributes = stored.attributes;
            return EFI_SUCCESS;
        });
    };
    runtime_.SetVirtualAddressMap = [](UINTN size, UINTN step, uint32_t version,
                                       EFI_MEMORY_DESCRIPTOR* map) {
        EXPECT_EQ(step, fw().descriptor_size);
        EXPECT_EQ(version, DESCRIPTOR_VERSION);
        // The entries are copied ahead of the call, so a test can look at them even when the call
        // is made to fail.
        for (const auto& region : memory_map_view{map, size, step}) {
            fw().virtual_map.push_back(region);
        }
        return fw().call("SetVirtualAddressMap", [] { return EFI_SUCCESS; });
    };
}

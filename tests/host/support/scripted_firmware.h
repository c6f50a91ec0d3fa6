// A firmware for the host tests. It keeps a ledger of all that it hands out, can fail any call,
// and fails the running test when it is misused. Creating one starts a new boot: the stub's
// globals get their initial values back.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "uefi/loaded_image.h"
#include "uefi/system_table.h"

using blob = std::vector<uint8_t>;
using strings = std::vector<std::string>;

// The addresses that have memory behind them. Regions elsewhere exist in the ledger only.
constexpr uint64_t RAM_START = 0x40000000;
constexpr uint64_t RAM_BYTES = 0x08000000;
constexpr uint64_t MIB = 1 << 20;

EFI_MEMORY_DESCRIPTOR free_region(uint64_t start, uint64_t size, uint64_t attribute = 0);
EFI_MEMORY_DESCRIPTOR runtime_region(uint64_t start, uint64_t pages);

// The entries of scripted_firmware::releases.
std::string pool_of(size_t size);
std::string pages_at(uint64_t address, uint64_t pages);

class scripted_firmware {
public:
    struct pool {
        EFI_MEMORY_TYPE type;
        size_t size;
    };
    struct variable {
        EFI_GUID vendor;
        blob data;
        uint32_t attributes = 0;
    };
    static constexpr size_t EVERY_TIME = 0;
    static constexpr size_t LARGEST_POOL = 4 * MIB;

    scripted_firmware();
    ~scripted_firmware();
    scripted_firmware(const scripted_firmware&) = delete;
    scripted_firmware& operator=(const scripted_firmware&) = delete;

    static scripted_firmware& current();

    // The script.
    EFI_SYSTEM_TABLE system_table{};
    EFI_LOADED_IMAGE_PROTOCOL loaded_image{};
    EFI_HANDLE image_handle = &loaded_image;
    std::vector<EFI_MEMORY_DESCRIPTOR> regions;
    UINTN descriptor_size = 48;
    std::map<std::u16string, variable> variables;
    bool key_is_pressed = false;
    std::function<void(const std::string& call)> before_call;

    void set_load_options(std::u16string_view text);
    void set_raw_load_options(const blob& options);
    void add_protocol(EFI_HANDLE handle, const EFI_GUID& protocol, void* interface);
    void set_table(const EFI_GUID& table_guid, void* table);
    void* allocate(EFI_MEMORY_TYPE type, size_t size);
    void change_map() { ++map_key_; }
    void fail(const std::string& call, EFI_STATUS status, size_t occurrence = EVERY_TIME);
    void fail_call_number(size_t index, EFI_STATUS status);

    // The ledger.
    strings calls;
    strings releases;
    std::string console;  // ASCII as it is, without carriage returns; any other unit as '?'.
    std::vector<std::u16string> console_pieces;
    std::map<void*, pool> pools;
    blob last_freed_pool;
    std::vector<uint64_t> page_limits;  // Of each AllocateMaxAddress.
    std::vector<EFI_MEMORY_DESCRIPTOR> virtual_map;
    std::vector<EFI_HANDLE> disconnected;
    int open_events = 0;
    uint64_t timer_units = 0;
    UINTN stalled_microseconds = 0;
    bool exited = false;

    [[nodiscard]] size_t count(const std::string& call) const;
    [[nodiscard]] strings held_pages() const;
    [[nodiscard]] void* table(const EFI_GUID& table_guid) const;
    [[nodiscard]] bool holds_nothing() const { return pools.empty() && held_pages().empty(); }

    // Every boot-time call, the devices' too, passes through here: the scripted failure, if any,
    // or else what `serve` answers.
    EFI_STATUS call(const std::string& name, const std::function<EFI_STATUS()>& serve);

    // The same for a release, which takes place whatever the answer.
    EFI_STATUS release(const std::string& name, const std::string& what);

private:
    struct protocol_entry {
        EFI_HANDLE handle;
        EFI_GUID protocol;
        void* interface;
    };

    void offer_memory_services();
    void offer_protocol_services();
    void offer_console_and_events();
    void offer_runtime_services();
    bool retype(uint64_t start, uint64_t pages, EFI_MEMORY_TYPE from, EFI_MEMORY_TYPE to);
    EFI_STATUS allocate_pages(EFI_ALLOCATE_TYPE how, UINTN pages, EFI_PHYSICAL_ADDRESS& address);
    [[nodiscard]] std::vector<protocol_entry> offering(const EFI_GUID* protocol) const;

    EFI_BOOT_SERVICES boot_{};
    EFI_RUNTIME_SERVICES runtime_{};
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL input_{};
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL output_{};
    std::vector<EFI_CONFIGURATION_TABLE> tables_;
    std::vector<protocol_entry> protocols_;
    std::map<std::pair<std::string, size_t>, EFI_STATUS> named_failures_;
    std::map<size_t, EFI_STATUS> numbered_failures_;
    blob load_options_;
    UINTN map_key_ = 1;
};

#include "stub/services/tpm_log.h"

#include <cstring>
#include <optional>
#include <span>

#include "alignment.h"
#include "kernel_tables.h"
#include "stub/runtime/configuration_table.h"
#include "stub/runtime/console.h"
#include "stub/runtime/firmware.h"
#include "uefi/tcg2.h"

// Sizes come from the log itself, so all sums are made in 64 bits and then tested.

namespace {

constexpr uint32_t UNKNOWN_SIZE = 0;

using digest_size_table = std::span<const TCG_EfiSpecIdEventAlgorithmSize>;

struct event_log {
    EFI_TCG2_EVENT_LOG_FORMAT format;
    uintptr_t location;
    uintptr_t last_entry;
    bool is_empty;
};

template <typename Record>
const Record& record_at(uintptr_t address) {
    static_assert(alignof(Record) == 1);
    return *reinterpret_cast<const Record*>(address);
}

uint32_t size_if_it_fits(uint64_t size) {
    return size <= UINT32_MAX ? static_cast<uint32_t>(size) : UNKNOWN_SIZE;
}

std::optional<event_log> find_event_log(EFI_TCG2_PROTOCOL* tcg2) {
    EFI_PHYSICAL_ADDRESS location = 0;
    EFI_PHYSICAL_ADDRESS last_entry = 0;
    BOOLEAN truncated = false;
    for (const auto format : {EFI_TCG2_EVENT_LOG_FORMAT_TCG_2, EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2}) {
        if (tcg2->GetEventLog(tcg2, format, &location, &last_entry, &truncated) == EFI_SUCCESS &&
            location != 0) {
            return {{format, static_cast<uintptr_t>(location), static_cast<uintptr_t>(last_entry),
                     last_entry == 0}};
        }
    }
    return {};
}

// What the first entry of a TCG 2 log declares; empty when that is not a Spec ID event.
digest_size_table digest_sizes(const event_log& log) {
    constexpr std::array<char, 16> SIGNATURE{"Spec ID Event03"};
    constexpr std::array<uint8_t, 20> ZERO_DIGEST{};

    const auto& first = record_at<TCG_PCR_EVENT>(log.location);
    if (first.PCRIndex != 0 || first.EventType != EV_NO_ACTION || first.Digest != ZERO_DIGEST) {
        return {};
    }

    const uintptr_t data = log.location + sizeof first;
    const auto& id_event = record_at<TCG_EfiSpecIdEvent>(data);
    if (id_event.signature != SIGNATURE) return {};
    return {&record_at<TCG_EfiSpecIdEventAlgorithmSize>(data + sizeof id_event),
            id_event.numberOfAlgorithms};
}

std::optional<uint16_t> digest_size(digest_size_table sizes, uint16_t algorithm) {
    for (const TCG_EfiSpecIdEventAlgorithmSize& each : sizes) {
        if (each.algorithmId == algorithm) return uint16_t{each.digestSize};
    }
    return {};
}

uint32_t event2_size(uintptr_t entry, digest_size_table sizes) {
    const auto& event = record_at<TCG_PCR_EVENT2>(entry);
    if (sizes.empty() || event.DigestCount != sizes.size()) return UNKNOWN_SIZE;

    uint32_t size = sizeof event;
    for (size_t digest = 0; digest < sizes.size(); ++digest) {
        const std::optional bytes =
            digest_size(sizes, record_at<unaligned<uint16_t>>(entry + size));
        if (!bytes) return UNKNOWN_SIZE;
        size = size_if_it_fits(uint64_t{size} + sizeof(uint16_t) + *bytes);
        if (size == UNKNOWN_SIZE) return UNKNOWN_SIZE;
    }

    const uint32_t event_size = record_at<unaligned<uint32_t>>(entry + size);
    if (event.EventType == 0 && event_size == 0) return UNKNOWN_SIZE;
    return size_if_it_fits(uint64_t{size} + sizeof event_size + event_size);
}

uint32_t last_entry_size(const event_log& log) {
    if (log.format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2) {
        return event2_size(log.last_entry, digest_sizes(log));
    }
    const auto& event = record_at<TCG_PCR_EVENT>(log.last_entry);
    return size_if_it_fits(uint64_t{sizeof event} + event.EventSize);
}

// Without a last entry whose size is unknown. None when no record could hold the log.
std::optional<uint32_t> log_size(const event_log& log) {
    if (log.is_empty) return 0;
    if (log.last_entry < log.location) return {};

    const uint64_t size = uint64_t{log.last_entry - log.location} + last_entry_size(log);
    if (size > UINT32_MAX - sizeof(tpm_log_record)) return {};
    return static_cast<uint32_t>(size);
}

// The final events so far are in the main log too: the kernel skips this many bytes of them.
uint32_t final_events_size(const event_log& log) {
    if (log.format != EFI_TCG2_EVENT_LOG_FORMAT_TCG_2) return 0;
    const auto* table = static_cast<const EFI_TCG2_FINAL_EVENTS_TABLE*>(
        firmware_table_by_guid(EFI_TCG2_FINAL_EVENTS_TABLE_GUID));
    if (table == nullptr) return 0;

    const auto events = reinterpret_cast<uintptr_t>(table + 1);
    const uint32_t room_below_4_gib = UINT32_MAX - static_cast<uint32_t>(events);
    uint32_t sum = 0;
    for (auto left = static_cast<int32_t>(table->NumberOfEvents); left > 0; --left) {
        const uint32_t size = event2_size(events + sum, digest_sizes(log));
        if (size == UNKNOWN_SIZE || size > room_below_4_gib - sum) break;
        sum += size;
    }
    return sum;
}

}  // namespace

void copy_tpm_event_log() {
    EFI_TCG2_PROTOCOL* tcg2 = nullptr;
    if (locate_protocol(EFI_TCG2_PROTOCOL_GUID, &tcg2) != EFI_SUCCESS) return;
    const std::optional log = find_event_log(tcg2);
    if (!log) return;
    const std::optional length = log_size(*log);
    if (!length) return;

    const size_t record_bytes = sizeof(tpm_log_record) + *length;
    tpm_log_record* record = nullptr;
    if (allocate_pool(EfiACPIReclaimMemory, record_bytes, &record) != EFI_SUCCESS) {
        stub_log(SEVERITY_ERROR "ERROR: Unable to allocate memory for event log\n");
        return;
    }

    memset(record, 0, record_bytes);
    record->log_length = *length;
    record->final_events_length = final_events_size(*log);
    record->log_format = static_cast<uint8_t>(log->format);
    memcpy(record->log_data, reinterpret_cast<const void*>(log->location), *length);
    if (install_table(TPM_LOG_RECORD_GUID, record) != EFI_SUCCESS) free_pool(record);
}

/*
 * Checks how copy_tpm_event_log turns the event log of a scripted TPM into a pool that it
 * publishes as a configuration table. Each case creates a scripted_firmware first and the
 * scripted_tpm after it, as the TPM registers with the current firmware. Cases that should give a
 * record go through expect_record, which runs the copy and compares the whole pool; the last test
 * checks that nothing stays installed or held. Expected lengths follow from the entry sizes: 69
 * bytes for the first agile entry, 72 plus the data for later ones.
 */
#include "stub/services/tpm_log.h"

#include <cstring>

#include <gtest/gtest.h>

#include "kernel_tables.h"
#include "stub/runtime/pages.h"
#include "tests/host/support/scripted_devices.h"

namespace {

// Offsets in an agile_event.
constexpr size_t DIGEST_COUNT = 8, SECOND_ALGORITHM = 34, EVENT_SIZE = 68;

void expect_record(const scripted_tpm& tpm, uint32_t length, uint32_t final_length) {
    scripted_firmware& firmware = scripted_firmware::current();
    copy_tpm_event_log();

    // The log starts at byte 9, right behind the one-byte format, so the record is 12 bytes longer
    // than its log and ends in three zero bytes. Pools arrive filled with 0xa5, so those zeros
    // must have been written.
    blob expected =
        patched(patched(patched(blob(12 + length), 0, length), 4, final_length), 8, tpm.format);
    std::copy_n(tpm.log.begin(), length, &expected[9]);
    void* record = firmware.table(TPM_LOG_RECORD_GUID);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(bytes_at(reinterpret_cast<uintptr_t>(record), firmware.pools[record].size), expected);
    EXPECT_EQ(firmware.pools[record].type, EfiACPIReclaimMemory);
}

TEST(TpmLog, EndsBeforeALastEntryWhoseSizeIsUnknown) {
    const blob first = first_agile_event(), last = agile_event(10);
    // Sound entries add up to 69 + 77 + 82 = 228 bytes; without the last one, 69 + 77 = 146
    // remain. In the wrapping case 72 + 0xffffffc0 would come to 8 in 32 bits.
    const std::vector<std::tuple<const char*, blob, blob, uint32_t>> cases{
        {"sound", first, last, 228},
        {"no event data", first, agile_event(0), 218},
        {"type 0 and no event data", first, agile_event(0, 0), 146},
        {"unknown algorithm", first, patched(last, SECOND_ALGORITHM, 0x0c), 146},
        {"digest count", first, patched(last, DIGEST_COUNT, 1), 146},
        {"size that wraps", first, patched(last, EVENT_SIZE, 0xffffffc0), 146},
        {"PCR index", patched(first, 0, 1), last, 146},
        {"event type", patched(first, 4, 4), last, 146},
        {"digest", patched(first, 24, 1), last, 146},
        {"signature", patched(first, 0x2f, '!'), last, 146},
        {"no algorithms", patched(first, 0x38, 0), patched(last, DIGEST_COUNT, 0), 146},
    };
    for (const auto& [what, first_entry, last_entry, length] : cases) {
        SCOPED_TRACE(what);
        const scripted_firmware firmware;
        expect_record(scripted_tpm{{first_entry, agile_event(5), last_entry}}, length, 0);
    }
}

TEST(TpmLog, CountsFinalEventsUpToTheFirstUnreadableOneEvenForAnEmptyLog) {
    const blob a = agile_event(2), b = agile_event(6);
    // The data size with which the second event would end exactly at 4 GiB if the table is at
    // RAM_START: 16 bytes of table header, 74 of the first event and 72 ahead of the data. That
    // size is refused, one byte less is counted.
    constexpr uint32_t DATA_UP_TO_4_GIB = (uint64_t{1} << 32) - (RAM_START + 16 + 74 + 72);
    const std::vector<std::pair<blob, uint32_t>> cases{
        {final_events_table(2, {a, b}), 152},
        {final_events_table(0x100000001, {a, b}), 74},
        {final_events_table(0x80000000, {a, b}), 0},
        {final_events_table(0x7fffffff, {a, patched(b, SECOND_ALGORITHM, 0x0c), a}), 74},
        {final_events_table(3, {a, patched(b, EVENT_SIZE, 0xffffff80), a}), 74},
        {final_events_table(2, {a, patched(b, EVENT_SIZE, DATA_UP_TO_4_GIB)}), 74},
        {final_events_table(2, {a, patched(b, EVENT_SIZE, DATA_UP_TO_4_GIB - 1)}),
         74 + 72 + DATA_UP_TO_4_GIB - 1},
    };
    for (const auto& [table, final_length] : cases) {
        scripted_firmware firmware;
        scripted_tpm tpm{{first_agile_event()}};
        tpm.last_entry = 0;
        uintptr_t page = 0;
        // The ceiling leaves room for a single page, so the table lands at RAM_START, as
        // DATA_UP_TO_4_GIB assumes.
        ASSERT_EQ(claim_pages_below(EFI_PAGE_SIZE, &page, RAM_START + 0xfff), EFI_SUCCESS);
        firmware.set_table(guid("1e2ed096-30e2-4254-bd89-863bbef82325"),
                           memcpy(reinterpret_cast<void*>(page), table.data(), table.size()));
        expect_record(tpm, 0, final_length);
    }
}

TEST(TpmLog, FallsBackToTheOlderFormat) {
    blob table = final_events_table(1, {agile_event(2)});
    // The entries take 37 and 39 bytes, 76 together. A size of 0xfffffff0 plus the 32 bytes before
    // the data wraps to 16, so the log ends after the first entry.
    for (const auto& [event_size, length] : {std::pair{7U, 76U}, std::pair{0xfffffff0U, 37U}}) {
        scripted_firmware firmware;
        scripted_tpm tpm{{legacy_event(5), patched(legacy_event(7), 0x1c, event_size)}};
        tpm.format = EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2;
        firmware.set_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID, table.data());
        expect_record(tpm, length, 0);
    }
}

TEST(TpmLog, LeavesNoRecordWhenItCannotBeCopied) {
    const struct {
        const char* failing_call;
        uint32_t last_event_size = 10;
        void (*damage)(scripted_tpm&) = [](scripted_tpm&) {};
        const char* console = "";
    } cases[]{
        {"GetEventLog"},
        {"InstallConfigurationTable"},
        {.failing_call = "AllocatePool",
         .console = "EFI stub: ERROR: Unable to allocate memory for event log\n"},
        {"", 10, [](scripted_tpm& tpm) { tpm.location = 0; }},
        {"", 10, [](scripted_tpm& tpm) { tpm.last_entry = tpm.location - 8; }},
        {"", 0xffffffff - 72},       // The entry's size fits 32 bits, the log's does not.
        {"", 0xffffffff - 72 - 69},  // The log's does, the record's does not.
    };
    for (const auto& each : cases) {
        scripted_firmware firmware;
        scripted_tpm tpm{
            {first_agile_event(), patched(agile_event(10), EVENT_SIZE, each.last_event_size)}};
        each.damage(tpm);
        firmware.fail(each.failing_call, EFI_DEVICE_ERROR);
        copy_tpm_event_log();
        EXPECT_EQ(firmware.table(TPM_LOG_RECORD_GUID), nullptr) << &each - cases;
        // When InstallConfigurationTable fails the record already exists, so it has to be released
        // again.
        EXPECT_TRUE(firmware.holds_nothing());
        EXPECT_EQ(firmware.console, each.console);
    }
}

}  // namespace

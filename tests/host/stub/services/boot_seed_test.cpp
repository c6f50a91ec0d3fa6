#include "stub/services/boot_seed.h"

#include <gtest/gtest.h>

#include "kernel_tables.h"
#include "tests/host/support/scripted_devices.h"

namespace {

const std::string NO_MEMORY = "EFI stub: WARNING: Failed to allocate memory for RNG seed.\n";
const std::string NO_SEED = "EFI stub: WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL\n";
const std::string RETAINING = "EFI stub: WARNING: Retaining bootloader-supplied seed only";

void* leave_earlier_seed(scripted_firmware& firmware, uint32_t length) {
    auto* record =
        static_cast<boot_seed_record*>(firmware.allocate(EfiACPIReclaimMemory, 4 + length));
    record->seed_length = length;
    std::ranges::copy(pattern(length), record->seed_data);
    firmware.set_table(BOOT_SEED_RECORD_GUID, record);
    return record;
}

blob seed_in(scripted_firmware& firmware, void* table) {
    const auto* record = static_cast<boot_seed_record*>(table);
    EXPECT_EQ(firmware.pools.at(table).size, 4 + record->seed_length);
    EXPECT_EQ(firmware.pools.at(table).type, EfiACPIReclaimMemory);
    return {record->seed_data, record->seed_data + record->seed_length};
}

TEST(BootSeed, KeepsAndWipesAnEarlierSeedOfUpTo512Bytes) {
    for (const uint32_t length : {0U, 512U, 513U}) {
        scripted_firmware firmware;
        const scripted_rng rng;
        void* earlier = leave_earlier_seed(firmware, length);
        ASSERT_EQ(publish_boot_seed(), EFI_SUCCESS);

        blob expected = pattern(32, scripted_rng::RAW_PATTERN);
        if (length == 512) {
            std::ranges::copy(pattern(length), std::back_inserter(expected));
            EXPECT_EQ(firmware.last_freed_pool, patched(blob(516), 0, 512));
        } else {
            EXPECT_EQ(seed_in(firmware, earlier), pattern(length));
        }
        EXPECT_EQ(seed_in(firmware, firmware.table(BOOT_SEED_RECORD_GUID)), expected);
    }
}

TEST(BootSeed, FallsBackToTheDefaultAlgorithm) {
    scripted_firmware firmware;
    blob drawn(5);
    EXPECT_EQ(draw_random_bytes(5, drawn.data()), EFI_NOT_FOUND);

    const scripted_rng rng;
    firmware.fail("GetRNG", EFI_UNSUPPORTED, 1);
    ASSERT_EQ(publish_boot_seed(), EFI_SUCCESS);
    EXPECT_EQ(seed_in(firmware, firmware.table(BOOT_SEED_RECORD_GUID)),
              pattern(32, scripted_rng::DEFAULT_PATTERN));
    EXPECT_EQ(draw_random_bytes(5, drawn.data()), EFI_SUCCESS);
    EXPECT_EQ(drawn, pattern(5, scripted_rng::DEFAULT_PATTERN));
}

TEST(BootSeed, AFailureWipesTheNewRecordAndLeavesTheEarlierOne) {
    const struct {
        const char* call;
        bool has_earlier;
        std::string console;
        size_t wiped_bytes;
    } cases[]{
        {"LocateProtocol", true, "", 0},
        {"AllocatePool", true, NO_MEMORY + RETAINING, 0},
        {"GetRNG", false, NO_SEED, 36},
        {"InstallConfigurationTable", true, NO_SEED + RETAINING, 46},
    };
    for (const auto& each : cases) {
        scripted_firmware firmware;
        const scripted_rng rng;
        void* earlier = each.has_earlier ? leave_earlier_seed(firmware, 10) : nullptr;
        firmware.fail(each.call, EFI_DEVICE_ERROR, 1);
        EXPECT_EQ(publish_boot_seed(), EFI_DEVICE_ERROR);
        EXPECT_EQ(firmware.console, each.console);
        EXPECT_EQ(firmware.last_freed_pool, blob(each.wiped_bytes));
        EXPECT_EQ(firmware.table(BOOT_SEED_RECORD_GUID), earlier);
        EXPECT_TRUE(earlier == nullptr || seed_in(firmware, earlier) == pattern(10));
    }
}

}  // namespace

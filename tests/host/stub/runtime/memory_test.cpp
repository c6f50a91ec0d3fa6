#include <gtest/gtest.h>

#include "stub/runtime/configuration_table.h"
#include "stub/runtime/memory_map.h"
#include "stub/runtime/pages.h"
#include "tests/host/support/scripted_devices.h"

namespace {

struct snapshot {
    EFI_MEMORY_DESCRIPTOR* map = nullptr;
    UINTN map_bytes = 0, descriptor_size = 0, buffer_bytes = 0;
    memmap_request request{&map, &map_bytes, &descriptor_size, nullptr, nullptr, &buffer_bytes};
    EFI_STATUS status = snapshot_memory_map(&request);
};

TEST(Snapshot, LeavesRoomForEightMoreDescriptors) {
    const struct {
        size_t descriptors, step, growth, calls, buffer_bytes;
    } cases[]{
        {24, 40, 0, 1, 1280}, {25, 40, 0, 2, 1320}, {100, 40, 0, 2, 4320},
        {18, 48, 0, 1, 1280}, {19, 48, 0, 2, 1296}, {100, 40, 1, 3, 4360},
    };
    for (const auto& each : cases) {
        scripted_firmware firmware;
        firmware.descriptor_size = each.step;
        firmware.regions.resize(each.descriptors);
        firmware.before_call = [&](const std::string& call) {
            if (call == "FreePool") firmware.regions.resize(each.descriptors + each.growth);
        };
        const snapshot taken;
        EXPECT_EQ(taken.map_bytes, firmware.regions.size() * each.step);
        EXPECT_EQ(taken.buffer_bytes, each.buffer_bytes);
        EXPECT_EQ(firmware.pools.at(taken.map).size, each.buffer_bytes);
        EXPECT_EQ(firmware.pools.size(), 1U);
        EXPECT_EQ(firmware.count("GetMemoryMap"), each.calls);
    }
}

TEST(Snapshot, HoldsNothingAfterAFailure) {
    for (const char* call : {"AllocatePool", "GetMemoryMap"}) {
        scripted_firmware firmware;
        firmware.fail(call, EFI_DEVICE_ERROR);
        EXPECT_EQ(snapshot{}.status, EFI_DEVICE_ERROR);
        EXPECT_TRUE(firmware.holds_nothing());
    }
}

TEST(Pages, AreCountedWithoutWrapping) {
    const std::vector<std::pair<uint32_t, uint64_t>> cases{
        {1, 1}, {4096, 1}, {4097, 2}, {0xfffff001, 0x100000}};
    for (const auto& [size, pages] : cases) {
        scripted_firmware firmware;
        firmware.regions = {free_region(0, 4096 * MIB)};
        uintptr_t address = 1;
        ASSERT_EQ(claim_pages_below(size, &address, 0xffffffff), EFI_SUCCESS);
        EXPECT_EQ(firmware.held_pages(), strings{pages_at(address, pages)});
        free_claimed_pages(0, address);
        free_claimed_pages(size, address);
        EXPECT_TRUE(firmware.holds_nothing());
    }
}

TEST(Pages, EndWithTheLastWholePageBelowTheLimit) {
    const scripted_firmware firmware;
    uintptr_t address = 1;
    EXPECT_EQ(claim_pages_below(1, &address, 0x1ffe), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(firmware.page_limits, std::vector<uint64_t>{0xfff});
    EXPECT_EQ(address, 1U);
}

TEST(LowestFit, TakesTheFirstRegionThatSuits) {
    constexpr uintptr_t NONE = 1;
    const auto roomy = free_region(0x80000000, 64 * MIB);
    const struct {
        std::vector<EFI_MEMORY_DESCRIPTOR> regions;
        uint32_t align;
        uintptr_t min_addr, expected;
    } cases[]{
        {{free_region(0x10000000, 16 * MIB), roomy, free_region(0, 64 * MIB)}, 1, 0, 0x80000000},
        {{free_region(0, 64 * MIB, 0x100000), runtime_region(0x10000000, 0x10000), roomy},
         1,
         0,
         0x80000000},
        {{free_region(0, 34 * MIB)}, 0x200000, 0, 0},
        {{roomy}, 1, 0x80000001, 0x80001000},
        {{roomy}, 0x200000, 0x81c00001, 0x81e00000},
        {{roomy}, 0x200000, 0x81e00001, NONE},
        {{free_region(0x100000000, 64 * MIB), free_region(0xfde01000, 64 * MIB)}, 1, 0, NONE},
        {{free_region(0xfde00000, 64 * MIB)}, 1, 0, 0xfde00000},
    };
    for (const auto& each : cases) {
        scripted_firmware firmware;
        firmware.regions = each.regions;
        uintptr_t address = NONE;
        EXPECT_EQ(allocate_lowest_fit(34 * MIB - 1, each.align, &address, each.min_addr),
                  each.expected == NONE ? EFI_NOT_FOUND : EFI_SUCCESS);
        EXPECT_EQ(address, each.expected);
        EXPECT_TRUE(firmware.pools.empty());
    }
}

TEST(LowestFit, GoesOnAfterARefusal) {
    scripted_firmware firmware;
    firmware.regions = {free_region(0x10000000, MIB), free_region(0x20000000, MIB)};
    firmware.fail("AllocatePages", EFI_DEVICE_ERROR, 1);
    uintptr_t address = 0;
    EXPECT_EQ(allocate_lowest_fit(1, 1, &address, 0), EFI_SUCCESS);
    EXPECT_EQ(address, 0x20000000U);
}

TEST(MoveImage, PrefersOneAddressThenTheLowestFit) {
    scripted_firmware firmware;
    const blob image = pattern(5000);
    auto address = reinterpret_cast<uintptr_t>(image.data());
    auto move = [&](uint32_t image_bytes, uint32_t alloc_bytes) {
        return move_image_to_allocation(&address, image_bytes, alloc_bytes, RAM_START + MIB,
                                        0x10000, RAM_START + 1);
    };
    EXPECT_EQ(move(0, 1), EFI_INVALID_PARAMETER);
    EXPECT_EQ(move(2, 1), EFI_INVALID_PARAMETER);
    EXPECT_EQ(move(5000, 9000), EFI_SUCCESS);
    EXPECT_EQ(move(5000, 5000), EFI_SUCCESS);
    EXPECT_EQ(move(5000, UINT32_MAX), EFI_NOT_FOUND);

    EXPECT_EQ(firmware.held_pages(), (strings{pages_at(address, 2), pages_at(RAM_START + MIB, 3)}));
    EXPECT_EQ(address, RAM_START + 0x10000);
    EXPECT_EQ(bytes_at(address, 5000), image);
    EXPECT_EQ(firmware.console, "EFI stub: ERROR: Failed to allocate usable memory for kernel.\n");
}

TEST(ConfigurationTable, TheFirstEntryWithTheWholeGuidIsFound) {
    scripted_firmware firmware;
    constexpr EFI_GUID WANTED = guid("00000001-0002-0003-0405-060708090a0b");
    EXPECT_EQ(firmware_table_by_guid(WANTED), nullptr);

    int near_miss = 0, first = 0, second = 0;
    std::array<EFI_CONFIGURATION_TABLE, 3> entries{
        {{guid("00000001-0002-0003-0405-060708090a0c"), &near_miss},
         {WANTED, &first},
         {WANTED, &second}}};
    firmware.system_table.ConfigurationTable = entries.data();
    firmware.system_table.NumberOfTableEntries = entries.size();
    EXPECT_EQ(firmware_table_by_guid(WANTED), &first);
}

}  // namespace

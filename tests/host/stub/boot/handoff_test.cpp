#include "stub/boot/handoff.h"

#include <gmock/gmock.h>
#include <libfdt.h>

#include "stub/boot/exit_boot_services.h"
#include "stub/runtime/memory_map.h"
#include "tests/host/support/device_tree.h"
#include "tests/host/support/scripted_devices.h"
#include "tests/host/support/stand_ins.h"
#include "uefi/configuration_tables.h"

namespace {

using addresses = std::vector<uint64_t>;

addresses virtual_starts(const std::vector<EFI_MEMORY_DESCRIPTOR>& map) {
    addresses starts;
    for (const EFI_MEMORY_DESCRIPTOR& region : map) {
        if (is_runtime(region)) starts.push_back(region.VirtualStart);
    }
    return starts;
}

class Handoff : public testing::Test {
protected:
    scripted_firmware firmware;
    const void* tree = nullptr;

    EFI_STATUS hand_off(const blob& given, size_t given_bytes, const char* arguments = "",
                        uint64_t initrd_addr = 0, uint64_t initrd_bytes = 0) {
        uintptr_t address = 0;
        const EFI_STATUS status = prepare_handoff_tree_and_exit(
            firmware.image_handle, &address, initrd_addr, initrd_bytes, arguments, given.data(),
            static_cast<uint32_t>(given_bytes));
        tree = reinterpret_cast<void*>(address);
        return status;
    }

    // Just before each of the first `times` exits, the map gains runtime regions.
    void grow_before_exit(size_t times, uint64_t regions) {
        firmware.before_call = [this, times, regions](const std::string& call) {
            if (call != "ExitBootServices" || firmware.count(call) >= times) return;
            firmware.regions.resize(firmware.regions.size() + regions,
                                    runtime_region(0x90000000, 1));
            firmware.change_map();
        };
    }
};

TEST_F(Handoff, CopiesTheTreeWithoutReservationsAndFillsChosen) {
    ASSERT_EQ(hand_off(board_tree(), 5000, "root=a", 0xffff0000, 0x10000), EFI_SUCCESS);
    const auto system_table = reinterpret_cast<uintptr_t>(&firmware.system_table);
    const properties expected{
        {"stdout-path", text("/uart")},
        {"bootargs", text("root=a")},
        {"tevra,initrd-start", cells({0, 0xffff0000})},
        {"tevra,initrd-end", cells({1, 0})},
        {"tevra,uefi-system-table",
         cells({static_cast<uint32_t>(system_table >> 32), static_cast<uint32_t>(system_table)})},
        {"tevra,uefi-mmap-size", cells({static_cast<uint32_t>(firmware.regions.size() * 48)})},
        {"tevra,uefi-mmap-desc-size", cells({48})},
        {"tevra,uefi-mmap-desc-ver", cells({1})},
    };
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(property(tree, "/chosen", name.c_str()), value) << name;
    }
    EXPECT_EQ(property(tree, "/", "model"), text("board"));
    EXPECT_EQ(fdt_num_mem_rsv(tree), 0);
}

TEST_F(Handoff, AnEmptyCommandLineLeavesTheTreesOwn) {
    ASSERT_EQ(hand_off(board_tree(), 0), EFI_SUCCESS);
    EXPECT_EQ(property(tree, "/chosen", "bootargs"), text("from the tree"));
}

TEST_F(Handoff, RefusesATreeThatItCannotUse) {
    const std::vector<std::tuple<blob, size_t, std::string>> cases{
        {patched(board_tree(), 0, 0), 0, "EFI stub: ERROR: Device Tree header not valid!\n"},
        {board_tree(), board_tree().size() - 1, "EFI stub: ERROR: Truncated device tree! foo!\n"},
        {endless_tree(), 0, ""},
        {make_tree({{"too large", blob(2 * MIB)}}), 0, ""},
        {make_tree({{"no room for /chosen", blob(2 * MIB - 200)}}), 0, ""},
    };
    for (const auto& [given, given_bytes, message] : cases) {
        firmware.console.clear();
        EXPECT_EQ(hand_off(given, given_bytes), EFI_LOAD_ERROR);
        EXPECT_EQ(firmware.console, "EFI stub: Exiting boot services...\n" + message +
                                        "EFI stub: ERROR: Unable to construct new device tree.\n");
        EXPECT_TRUE(firmware.holds_nothing());
    }
}

TEST_F(Handoff, RetriesOnceWithTheNewMapAndNoOtherCall) {
    grow_before_exit(1, 8);
    ASSERT_EQ(hand_off(board_tree(), 0), EFI_SUCCESS);
    EXPECT_EQ(
        strings(firmware.calls.end() - 4, firmware.calls.end()),
        (strings{"ExitBootServices", "GetMemoryMap", "ExitBootServices", "SetVirtualAddressMap"}));
    EXPECT_EQ(published_map(tree).size(), firmware.regions.size());
    EXPECT_EQ(firmware.virtual_map.size(), 10U);
    EXPECT_EQ(virtual_starts(firmware.virtual_map), virtual_starts(published_map(tree)));
    EXPECT_EQ(firmware.virtual_map.at(0).VirtualStart, 0x20005000U);
}

TEST_F(Handoff, GivesUpOnASecondStaleKey) {
    grow_before_exit(2, 0);
    EXPECT_EQ(hand_off(board_tree(), 0), EFI_LOAD_ERROR);
    EXPECT_EQ(firmware.count("ExitBootServices"), 2U);
    EXPECT_EQ(firmware.pools.size(), 1U) << "the final map stays";
}

TEST_F(Handoff, GivesUpWhenTheMapOutgrowsItsBufferAfterAStaleKey) {
    grow_before_exit(1, 40);
    EXPECT_EQ(hand_off(board_tree(), 0), EFI_LOAD_ERROR);
    EXPECT_EQ(firmware.count("ExitBootServices"), 1U);
}

TEST_F(Handoff, ReleasesTheFinalMapWhenTheCallbackRefusesIt) {
    EFI_MEMORY_DESCRIPTOR* map = nullptr;
    UINTN size = 0, step = 0, key = 0, buffer_bytes = 0;
    uint32_t version = 0;
    const memmap_request request{&map, &size, &step, &version, &key, &buffer_bytes};
    EXPECT_EQ(leave_boot_services(firmware.image_handle, &request, nullptr,
                                  [](const memmap_request*, void*) { return EFI_TIMEOUT; }),
              EFI_TIMEOUT);
    EXPECT_EQ(firmware.calls, (strings{"AllocatePool", "GetMemoryMap", "FreePool"}));
}

TEST(VirtualMap, IsGivenWholeOrNotAtAll) {
    constexpr size_t FIRST_BUFFER_HOLDS = 1280 / 48;
    for (const size_t runtime_regions : {size_t{0}, FIRST_BUFFER_HOLDS, FIRST_BUFFER_HOLDS + 1}) {
        scripted_firmware firmware;
        firmware.regions.resize(1);
        firmware.before_call = [&](const std::string& call) {
            if (call != "GetMemoryMap" || firmware.count(call) != 2) return;
            firmware.regions.insert(firmware.regions.end(), runtime_regions,
                                    runtime_region(0x90000000, 1));
        };
        const addresses published = virtual_starts(published_map(boot().kernel.value().tree));
        const bool fits = runtime_regions <= FIRST_BUFFER_HOLDS;
        EXPECT_EQ(firmware.count("SetVirtualAddressMap"), fits ? 1U : 0U);
        EXPECT_EQ(published,
                  fits ? virtual_starts(firmware.virtual_map) : addresses(runtime_regions));
    }
}

TEST(VirtualMap, FollowsTheOptionsAndTheFirmwaresProperties) {
    const addresses physical{0x80000000, 0x8a3f5000, 0x9fc00000, 0x9fe00000};
    const addresses assigned{0x20000000, 0x20205000, 0x20210000, 0x20600000};
    const struct {
        const char16_t* options;
        uint64_t protection;
        uint32_t supported;
        bool refused;
        addresses published, given;
    } cases[]{
        {u"", 2, 0x80, false, assigned, assigned},      {u"", 1, 0x80, false, physical, physical},
        {u"efi=novamap", 0, 0x80, false, physical, {}}, {u"", 0, 0x3f7f, false, physical, {}},
        {u"", 0, 0x80, true, {0, 0, 0, 0}, assigned},
    };
    for (const auto& each : cases) {
        scripted_firmware firmware;
        firmware.regions = {free_region(RAM_START, RAM_BYTES), runtime_region(physical[0], 512),
                            runtime_region(physical[1], 3), runtime_region(physical[2], 511),
                            runtime_region(physical[3], 512)};
        EFI_PROPERTIES_TABLE properties{0, 16, each.protection};
        EFI_RT_PROPERTIES_TABLE runtime_properties{1, 8, each.supported};
        firmware.set_table(guid("880aaca3-4adc-4a04-9079-b747340825e5"), &properties);
        firmware.set_table(guid("eb66918a-7eef-402a-842e-931d21c38ae9"), &runtime_properties);
        firmware.set_load_options(each.options);
        if (each.refused) firmware.fail("SetVirtualAddressMap", EFI_UNSUPPORTED);

        EXPECT_EQ(virtual_starts(published_map(boot().kernel.value().tree)), each.published);
        EXPECT_EQ(virtual_starts(firmware.virtual_map), each.given);
        EXPECT_EQ(firmware.count("SetVirtualAddressMap"), each.given.empty() ? 0U : 1U);
    }
}

}  // namespace

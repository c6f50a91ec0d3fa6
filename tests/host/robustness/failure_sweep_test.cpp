// One boot with every service present, over and over, with each firmware call failing in turn.

#include <gmock/gmock.h>

#include "kernel_tables.h"
#include "tests/host/support/device_tree.h"
#include "tests/host/support/scripted_devices.h"
#include "tests/host/support/stand_ins.h"

namespace {

constexpr std::u16string_view COMMON_OPTIONS =
    u"dtb=a dtb=b efi=debug,disable_early_pci_dma video=efifb:";

struct full_board {
    scripted_firmware firmware;
    scripted_volume volume{{{u"a", {board_tree()}}, {u"b", {pattern(4500)}}}};
    scripted_initrd initrd{pattern(5000)};
    scripted_rng rng;
    scripted_display display{{mode_of(640, 480), mode_of(800, 600)}};
    scripted_tpm tpm{{first_agile_event(), agile_event(5)}};
    scripted_pci_device bridge{0, 0x0604}, disk{1, 0x0100};

    explicit full_board(const std::u16string& video) {
        firmware.set_load_options(std::u16string{COMMON_OPTIONS} + video);
        firmware.key_is_pressed = true;
        firmware.variables = {
            {u"SecureBoot", {EFI_GLOBAL_VARIABLE, {1}}},
            {u"MokSBStateRT", {guid("605dab50-e046-4300-abb6-3dd810dd8b23"), {1}}}};
        firmware.regions.resize(30);  // More than a snapshot's first guess.
        auto* seed = static_cast<boot_seed_record*>(firmware.allocate(EfiACPIReclaimMemory, 4 + 8));
        seed->seed_length = 8;
        firmware.set_table(BOOT_SEED_RECORD_GUID, seed);
    }
};

// The pools that no configuration table points at.
size_t loose_pools(const scripted_firmware& firmware) {
    return firmware.pools.size() - firmware.system_table.NumberOfTableEntries;
}

void check_ledger(const scripted_firmware& firmware, const boot_outcome& outcome) {
    // The reservation list is never released, even when it could not be installed.
    const size_t lost_list =
        firmware.console.find("Failed to install memreserve") != std::string::npos;
    if (!outcome.kernel) {
        const size_t final_map = firmware.count("ExitBootServices") > 0;
        EXPECT_EQ(loose_pools(firmware), lost_list + final_map);
        EXPECT_EQ(firmware.held_pages(), strings{});
        EXPECT_EQ(firmware.table(FRAMEBUFFER_RECORD_GUID), nullptr);
        EXPECT_THAT(firmware.console, testing::HasSubstr("ERROR: "));
        return;
    }
    const void* tree = outcome.kernel->tree;
    const size_t files = property(tree, "/", "model").has_value();
    const size_t initrd = property(tree, "/chosen", "tevra,initrd-start").has_value();
    EXPECT_EQ(loose_pools(firmware), lost_list + 3) << "the command line and the two maps";
    EXPECT_EQ(firmware.held_pages().size(), files + initrd + 2) << "the kernel and the tree";
    EXPECT_EQ(published_map(tree).size(), firmware.regions.size());
}

TEST(FailureSweep, EveryRunEndsInTheKernelOrAnErrorWithACleanLedger) {
    for (const char16_t* video : {u"auto", u"list"}) {
        strings calls;
        {
            full_board board{video};
            ASSERT_TRUE(boot().kernel);
            ASSERT_EQ(board.firmware.system_table.NumberOfTableEntries, 5U);
            calls = board.firmware.calls;
        }
        EXPECT_THAT(calls, testing::IsSupersetOf({"Read", "LoadFile", "QueryMode", "Pci.Write"}));

        for (size_t index = 0; index < calls.size(); ++index) {
            for (const EFI_STATUS status : {EFI_DEVICE_ERROR, EFI_NOT_FOUND, EFI_INVALID_PARAMETER,
                                            EFI_UNSUPPORTED, EFI_OUT_OF_RESOURCES}) {
                SCOPED_TRACE(testing::Message() << "call " << index << ", " << calls[index]);
                full_board board{video};
                board.firmware.fail_call_number(index, status);
                check_ledger(board.firmware, boot());
            }
        }
    }
}

}  // namespace

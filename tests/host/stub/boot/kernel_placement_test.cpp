#include "stub/boot/kernel_placement.h"

#include <gmock/gmock.h>

#include "tests/host/support/scripted_firmware.h"
#include "tests/host/support/stand_ins.h"

namespace {

TEST(KernelPlacement, Keeps32MiBAboveA2MiBBoundary) {
    const struct {
        uint64_t dram, base;
        const char* console;
    } cases[]{
        {0x80000000, 0x80000000, ""},
        {0x80003000, 0x80000000, ""},
        {0x80004000, 0x80200000,
         "EFI stub: Free memory starts at 0x80004000, setting kernel_base to 0x80200000\n"},
    };
    for (const auto& each : cases) {
        scripted_firmware firmware;
        firmware.regions = {free_region(each.dram, 34 * MIB)};
        kernel_placement placement{};
        ASSERT_EQ(place_kernel_region(&placement), EFI_SUCCESS);
        EXPECT_THAT(placement,
                    testing::FieldsAre(each.base + 0x8000, 0U, each.base + 0x3000, 32 * MIB));
        EXPECT_EQ(firmware.held_pages(), strings{pages_at(each.base + 0x3000, 0x2000)});
        EXPECT_EQ(firmware.console, each.console);
    }
}

TEST(KernelPlacement, RefusesAKernelThatWouldOverrunTheReserve) {
    const scripted_firmware firmware;
    kernel_placement placement{};
    inflated_size_trailer = {32 * MIB - 0x5000 + 1};
    EXPECT_EQ(place_kernel_region(&placement), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(firmware.console,
              "EFI stub: ERROR: Unable to allocate memory for uncompressed kernel.\n");
    EXPECT_TRUE(firmware.holds_nothing());

    --inflated_size_trailer.value;
    EXPECT_EQ(place_kernel_region(&placement), EFI_SUCCESS);
}

}  // namespace

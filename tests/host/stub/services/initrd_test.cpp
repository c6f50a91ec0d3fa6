#include "stub/services/initrd.h"

#include <gtest/gtest.h>

#include "tests/host/support/scripted_devices.h"

namespace {

TEST(Initrd, ArrivesBelowTheHardLimitWithTheSizeThatWasTransferred) {
    const scripted_firmware firmware;
    scripted_initrd provider{pattern(5000)};
    provider.announced_size = 9000;
    uintptr_t addr = 0;
    uint32_t size = 0;
    ASSERT_EQ(fetch_initrd_via_load_file2(nullptr, &addr, &size, 0, RAM_START + MIB), EFI_SUCCESS);
    EXPECT_EQ(bytes_at(addr, size), provider.contents);
    EXPECT_EQ(firmware.held_pages(), strings{pages_at(RAM_START + MIB - 0x3000, 3)});
    EXPECT_EQ(firmware.console,
              "EFI stub: Loaded initrd from TEVRA_EFI_INITRD_MEDIA_GUID device path\n");
    EXPECT_EQ(fetch_initrd_via_load_file2(nullptr, &addr, nullptr, 0, 0), EFI_INVALID_PARAMETER);
}

TEST(Initrd, TellsNoneOnOfferFromAFailure) {
    const struct {
        const char* call;
        size_t occurrence;
        EFI_STATUS answer, expected;
    } cases[]{
        {"LocateDevicePath", 1, EFI_NOT_FOUND, EFI_SUCCESS},
        {"HandleProtocol", 1, EFI_NOT_FOUND, EFI_SUCCESS},
        {"LocateDevicePath", 1, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR},
        {"HandleProtocol", 1, EFI_UNSUPPORTED, EFI_UNSUPPORTED},
        {"LoadFile", 1, EFI_SUCCESS, EFI_LOAD_ERROR},
        {"LoadFile", 1, EFI_NOT_FOUND, EFI_LOAD_ERROR},
        {"AllocatePages", 1, EFI_NOT_FOUND, EFI_NOT_FOUND},
        {"LoadFile", 2, EFI_DEVICE_ERROR, EFI_LOAD_ERROR},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.call);
        scripted_firmware firmware;
        const scripted_initrd provider{pattern(5000)};
        firmware.fail(each.call, each.answer, each.occurrence);
        uintptr_t addr = 1;
        uint32_t size = 1;
        EXPECT_EQ(fetch_initrd_via_load_file2(nullptr, &addr, &size, 0, 0xffffffff), each.expected);
        EXPECT_EQ(addr + size, each.expected == EFI_SUCCESS ? 0U : 2U);
        EXPECT_TRUE(firmware.holds_nothing());
        EXPECT_EQ(firmware.console, "");
    }
}

}  // namespace

#include "stub/services/secure_boot.h"

#include <gtest/gtest.h>

#include "tests/host/support/scripted_firmware.h"

namespace {

TEST(SecureBoot, StateFollowsThreeVariables) {
    const std::map<secure_boot_state, std::string> messages{
        {SECURE_BOOT_UNKNOWN, "EFI stub: ERROR: Could not determine UEFI Secure Boot status.\n"},
        {SECURE_BOOT_OFF, ""},
        {SECURE_BOOT_ON, "EFI stub: UEFI Secure Boot is enabled.\n"}};
    const struct {
        blob secure_boot, setup_mode, shim;  // Empty: absent.
        uint32_t shim_attributes;
        secure_boot_state expected;
        size_t reads;
    } cases[]{
        {{}, {0}, {}, 0, SECURE_BOOT_OFF, 1},        {{0, 0}, {0}, {}, 0, SECURE_BOOT_UNKNOWN, 1},
        {{0}, {0}, {}, 0, SECURE_BOOT_OFF, 2},       {{1}, {1}, {}, 0, SECURE_BOOT_OFF, 2},
        {{2}, {2}, {}, 0, SECURE_BOOT_ON, 3},        {{1}, {}, {1}, 6, SECURE_BOOT_OFF, 3},
        {{1}, {0}, {1}, 7, SECURE_BOOT_ON, 3},       {{1}, {0}, {2}, 6, SECURE_BOOT_ON, 3},
        {{1}, {1, 1}, {1, 1}, 6, SECURE_BOOT_ON, 3},
    };
    for (const auto& each : cases) {
        scripted_firmware firmware;
        firmware.variables = {
            {u"SecureBoot", {EFI_GLOBAL_VARIABLE, each.secure_boot}},
            {u"SetupMode", {EFI_GLOBAL_VARIABLE, each.setup_mode}},
            {u"MokSBStateRT",
             {guid("605dab50-e046-4300-abb6-3dd810dd8b23"), each.shim, each.shim_attributes}}};
        std::erase_if(firmware.variables,
                      [](const auto& entry) { return entry.second.data.empty(); });
        EXPECT_EQ(query_secure_boot_state(), each.expected) << &each - cases;
        EXPECT_EQ(firmware.console, messages.at(each.expected));
        EXPECT_EQ(firmware.count("GetVariable"), each.reads);
    }
}

}  // namespace

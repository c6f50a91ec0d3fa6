#include "stub/services/pci.h"

#include <gtest/gtest.h>

#include "tests/host/support/scripted_devices.h"

namespace {

TEST(Pci, DetachesDriversBehindBridgesAndOnlyThenStopsTheBridges) {
    scripted_firmware firmware;
    quiesce_pci_bus_masters();
    EXPECT_EQ(firmware.calls, strings{"LocateHandle"});

    scripted_pci_device bridge{0, 0x0604}, idle_bridge{0, 0x0604, 0x0003}, disk{0, 0x0100},
        vga{1, 0x0300}, other_display{1, 0x0380}, inner_bridge{1, 0x0604};
    firmware.before_call = [&](const std::string& call) {
        EXPECT_TRUE(call != "DisconnectController" || firmware.count("Pci.Write") == 0);
    };
    quiesce_pci_bus_masters();
    EXPECT_EQ(firmware.disconnected, (std::vector<EFI_HANDLE>{&other_display, &inner_bridge}));
    EXPECT_EQ(bridge.command, 0x0103);
    EXPECT_EQ(inner_bridge.command, 0x0103);
    EXPECT_EQ(firmware.count("Pci.Write"), 2U);
    EXPECT_EQ(firmware.console, "");
}

TEST(Pci, AFailureCostsOnlyTheStepThatFailed) {
    const struct {
        const char* call;
        size_t occurrence;
        std::string error;
        size_t detached, stopped;
    } cases[]{
        {"LocateHandle", 1, "Failed to locate PCI I/O handles'", 0, 0},
        {"AllocatePool", 1, "Failed to allocate memory for 'pci_handle'", 0, 0},
        {"LocateHandle", 2, "Failed to locate PCI I/O handles'", 0, 0},
        {"HandleProtocol", 1, "", 1, 2},
        {"GetLocation", 1, "", 1, 2},
        {"Pci.Read", 1, "", 1, 2},
        {"Pci.Read", 3, "", 2, 1},
        {"Pci.Read", 4, "", 2, 1},
        {"Pci.Write", 1, "Failed to disable PCI busmastering", 2, 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.call);
        scripted_firmware firmware;
        scripted_pci_device first{1, 0x0604}, second{2, 0x0604};
        firmware.fail(each.call, EFI_DEVICE_ERROR, each.occurrence);
        quiesce_pci_bus_masters();
        EXPECT_EQ(firmware.console,
                  each.error.empty() ? "" : "EFI stub: ERROR: " + each.error + "\n");
        EXPECT_EQ(firmware.disconnected.size(), each.detached);
        EXPECT_EQ(size_t{first.command == 0x0103} + size_t{second.command == 0x0103}, each.stopped);
        EXPECT_TRUE(firmware.holds_nothing());
    }
}

}  // namespace

#include <gmock/gmock.h>
#include <libfdt.h>

#include "kernel_tables.h"
#include "stub/runtime/firmware.h"
#include "tests/host/support/device_tree.h"
#include "tests/host/support/scripted_devices.h"
#include "tests/host/support/stand_ins.h"
#include "uefi/configuration_tables.h"

namespace {

using testing::EndsWith;
using testing::HasSubstr;

std::string errors(const strings& texts) {
    std::string console;
    for (const std::string& text : texts) console += "EFI stub: ERROR: " + text + "\n";
    return console;
}

TEST(Entry, RefusesAForeignSystemTableInSilence) {
    scripted_firmware firmware;
    firmware.system_table.Hdr.Signature ^= uint64_t{1} << 60;
    firmware_system_table = nullptr;
    EXPECT_EQ(boot().status, EFI_INVALID_PARAMETER);
    EXPECT_EQ(firmware_system_table, &firmware.system_table);
    EXPECT_EQ(firmware.calls, strings{});
}

TEST(Entry, BootsOnFirmwareThatOffersNothing) {
    const scripted_firmware firmware;
    const kernel_entry kernel = boot().kernel.value();
    EXPECT_EQ(firmware.console,
              "EFI stub: Entering in SVC mode with MMU enabled\n"
              "EFI stub: Booting Tevra Kernel...\n"
              "EFI stub: Generating empty DTB\n"
              "EFI stub: Exiting boot services...\n");
    EXPECT_EQ(kernel.destination, RAM_START + 0x8000);
    EXPECT_EQ(kernel.tree_bytes, fdt_totalsize(kernel.tree));
    EXPECT_LT(kernel.tree_bytes, 1000U);
    EXPECT_EQ(property(kernel.tree, "/", "#address-cells"), cells({2}));
    EXPECT_EQ(property(kernel.tree, "/", "#size-cells"), cells({2}));
    EXPECT_EQ(property(kernel.tree, "/chosen", "bootargs"), std::nullopt);
    EXPECT_EQ(property(kernel.tree, "/chosen", "tevra,initrd-start"), std::nullopt);
    EXPECT_EQ(bytes_at(reinterpret_cast<uintptr_t>(firmware.table(RESERVATION_LIST_GUID)), 16),
              blob(16));

    // The kernel reads the final map and the two records after the exit.
    for (const auto& [buffer, pool] : firmware.pools) {
        EXPECT_EQ(pool.type, EfiLoaderData) << pool_of(pool.size);
    }
}

TEST(Entry, RecordsTheProcessorAtBothEnds) {
    scripted_firmware firmware;
    scripted_processor = {.cpsr = 0x1da, .sctlr = 1, .hsctlr = 0x70};
    firmware.before_call = [](const std::string&) {
        scripted_processor = {.cpsr = 0x1df, .sctlr = 0x51};
    };
    ASSERT_TRUE(boot().kernel);
    EXPECT_THAT(firmware.console, HasSubstr("Entering in HYP mode with MMU disabled\n"));
    EXPECT_THAT(*static_cast<cpu_state_record*>(firmware.table(CPU_STATE_RECORD_GUID)),
                testing::FieldsAre(0x1daU, 0x70U, 0x1dfU, 0x51U));
}

TEST(Entry, NeedsLargePhysicalAddresses) {
    for (uint32_t vmsa = 0; vmsa < 16; ++vmsa) {
        const scripted_firmware firmware;
        scripted_processor.id_mmfr0 = 0x10201100 | vmsa;
        const bool has_lpae = vmsa == 5 || vmsa == 6 || vmsa == 7;
        EXPECT_EQ(boot().status, has_lpae ? EFI_SUCCESS : EFI_UNSUPPORTED) << vmsa;
        if (has_lpae) continue;
        EXPECT_THAT(firmware.console,
                    EndsWith(errors({"This LPAE kernel is not supported by your CPU"})));
        EXPECT_EQ(firmware.system_table.NumberOfTableEntries, 0U);
        EXPECT_TRUE(firmware.holds_nothing());
    }
}

TEST(Entry, EachFailureGivesItsMessagesAndReleasesInOrder) {
    const uint64_t top = RAM_START + RAM_BYTES;
    const std::string arguments = pool_of(12), screen = pool_of(64), map = pool_of(1280),
                      reserve = pages_at(RAM_START + 0x3000, 0x2000),
                      file = pages_at(top - 0x1000, 1), initrd = pages_at(top - 0x3000, 2),
                      tree = pages_at(top - 0x203000, 512);
    const std::string no_handoff = "Failed to update FDT and exit boot services";
    constexpr EFI_STATUS SCRIPTED = EFI_DEVICE_ERROR;
    const struct {
        const char* call;
        size_t occurrence;
        EFI_STATUS status;
        strings messages, releases;
    } cases[]{
        {"AllocatePool", 1, SCRIPTED, {"allocate_pool() failed"}, {}},
        {"InstallConfigurationTable",
         1,
         SCRIPTED,
         {"install_configuration_table() failed"},
         {pool_of(16)}},
        {"HandleProtocol", 1, SCRIPTED, {"Failed to get loaded image protocol"}, {}},
        {"AllocatePool",
         2,
         EFI_OUT_OF_RESOURCES,
         {"getting command line via LOADED_IMAGE_PROTOCOL"},
         {}},
        {"AllocatePool", 3, SCRIPTED, {"Failed to parse options"}, {arguments}},
        {"GetMemoryMap",
         1,
         SCRIPTED,
         {"Unable to allocate memory for uncompressed kernel.", "Failed to relocate kernel"},
         {map, screen, arguments}},
        {"OpenVolume",
         1,
         SCRIPTED,
         {"Failed to open volume", "Failed to load device tree!"},
         {reserve, screen, arguments}},
        {"GetMemoryMap",
         2,
         SCRIPTED,
         {"Unable to retrieve UEFI memory map.", no_handoff},
         {map, initrd, file, reserve, screen, arguments}},
        {"AllocatePages",
         4,
         EFI_LOAD_ERROR,
         {"Unable to allocate memory for new device tree.", no_handoff},
         {map, initrd, file, reserve, screen, arguments}},
        {"ExitBootServices",
         1,
         EFI_LOAD_ERROR,
         {"Exit boot services failed.", no_handoff},
         {tree, map, initrd, file, reserve, screen, arguments}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.messages[0]);
        scripted_firmware firmware;
        const scripted_volume volume{{{u"a", {board_tree()}}}};
        const scripted_initrd provider{pattern(5000)};
        const scripted_display display{{mode_of(640, 480)}};
        firmware.set_load_options(u"quiet dtb=a");
        firmware.fail(each.call, SCRIPTED, each.occurrence);
        firmware.before_call = [&](const std::string& call) {
            if (call == each.call && firmware.count(call) + 1 == each.occurrence) {
                firmware.releases.clear();
            }
        };

        EXPECT_EQ(boot().status, each.status);
        EXPECT_EQ(firmware.console,
                  "EFI stub: Entering in SVC mode with MMU enabled\n" + errors(each.messages));
        EXPECT_EQ(firmware.releases, each.releases);
        EXPECT_EQ(firmware.table(FRAMEBUFFER_RECORD_GUID), nullptr);
    }
}

TEST(Entry, GoesOnAfterASoftFailure) {
    const std::vector<std::tuple<const char*, size_t, strings>> cases{
        {"AllocatePages", 2, {"Failed to load initrd!"}},
        {"AllocatePool", 5, {"Failed to allocate memreserve entry!"}},
        {"InstallConfigurationTable", 2, {"Failed to install memreserve config table!"}},
    };
    for (const auto& [call, occurrence, messages] : cases) {
        scripted_firmware firmware;
        const scripted_initrd provider{pattern(5000)};
        firmware.set_load_options(u"quiet");
        firmware.fail(call, EFI_NOT_FOUND, occurrence);
        const kernel_entry kernel = boot().kernel.value();
        EXPECT_THAT(firmware.console, EndsWith("enabled\n" + errors(messages)));
        EXPECT_EQ(property(kernel.tree, "/chosen", "tevra,initrd-end").has_value(),
                  firmware.count("LoadFile") == 2);
    }
}

TEST(Entry, ReadsTreeFilesOnlyWhenSecureBootIsKnownToBeOff) {
    for (const blob& secure_boot : {blob{1}, blob{0, 0}}) {
        scripted_firmware firmware;
        const scripted_volume volume{{{u"a", {board_tree()}}}};
        firmware.variables[u"SecureBoot"] = {EFI_GLOBAL_VARIABLE, secure_boot};
        firmware.set_load_options(u"xdtb=a");
        ASSERT_TRUE(boot().kernel);
        EXPECT_THAT(firmware.console, HasSubstr(errors({"Ignoring DTB from command line."}) +
                                                "EFI stub: Generating empty DTB\n"));
        EXPECT_EQ(firmware.count("OpenVolume"), 0U);
    }
}

TEST(Entry, FallsBackFromEmptyFilesToTheFirmwaresTreeAndNeverReleasesThat) {
    scripted_firmware firmware;
    const scripted_volume volume{
        {{u"empty", {}}, {u"folder", {{}, 0, scripted_volume::DIRECTORY}}}};
    blob tree = board_tree();
    firmware.set_table(EFI_DTB_TABLE_GUID, tree.data());
    firmware.set_load_options(u"dtb=empty dtb=folder");
    firmware.fail("ExitBootServices", EFI_DEVICE_ERROR);
    EXPECT_EQ(boot().status, EFI_LOAD_ERROR);
    EXPECT_THAT(firmware.console, HasSubstr("Using DTB from configuration table\n"));
    EXPECT_EQ(tree, board_tree());
}

TEST(Entry, IgnoresAFirmwareTreeWithABadHeader) {
    scripted_firmware firmware;
    blob tree = patched(board_tree(), 0, 0);
    firmware.set_table(EFI_DTB_TABLE_GUID, tree.data());
    ASSERT_TRUE(boot().kernel);
    EXPECT_THAT(firmware.console,
                HasSubstr(errors({"Invalid header detected on UEFI supplied FDT, ignoring ..."}) +
                          "EFI stub: Generating empty DTB\n"));
}

TEST(Entry, KeepsTheInitrdWithin512MiBOfTheKernel) {
    const std::vector<std::pair<uint64_t, uint64_t>> last_byte_by_ram_start{
        {0x80200000, 0x9fffffff},
        {0x80600000, 0xa03fffff},
        {0xe0000000, 0xffffffff},
        {0xf0000000, 0xffffffff}};
    for (const auto& [ram_start, last_byte] : last_byte_by_ram_start) {
        scripted_firmware firmware;
        scripted_initrd provider{{}};
        provider.announced_size = 1;
        firmware.regions = {free_region(ram_start, 34 * MIB), free_region(RAM_START, 4 * MIB)};
        ASSERT_TRUE(boot().kernel);
        EXPECT_EQ(firmware.page_limits.at(0), last_byte);
    }
}

}  // namespace

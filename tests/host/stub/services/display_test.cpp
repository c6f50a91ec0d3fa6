#include <gmock/gmock.h>

#include "stub/runtime/display_request.h"
#include "stub/services/display_mode.h"
#include "stub/services/framebuffer.h"
#include "tests/host/support/scripted_devices.h"
#include "tests/host/support/stand_ins.h"

namespace {

constexpr auto RGB = PixelRedGreenBlueReserved8BitPerColor;
constexpr EFI_PIXEL_BITMASK RGB_565{0xf800, 0x07e0, 0x001f, 0};

const std::vector<display_mode> MODES{
    mode_of(800, 600, RGB),
    mode_of(1024, 768, PixelBitMask, RGB_565),
    mode_of(800, 600),  // The current one.
    mode_of(1920, 1080, PixelBltOnly),
    mode_of(1024, 768),
    mode_of(1024, 768, RGB),
    mode_of(4000, 3000, EFI_GRAPHICS_PIXEL_FORMAT{4}),
};
constexpr uint32_t CURRENT = 2;

const framebuffer_record* record_after_boot() {
    EXPECT_TRUE(boot().kernel);
    return static_cast<framebuffer_record*>(
        scripted_firmware::current().table(FRAMEBUFFER_RECORD_GUID));
}

TEST(DisplayMode, FollowsTheRequestOrSaysWhyNot) {
    const struct {
        const char* request;
        uint32_t mode;
        std::string error = {};
        const char* failing_call = "";
    } cases[]{
        {"", CURRENT},
        {"mode=2", CURRENT, "", "QueryMode"},
        {"mode=5", 5},
        {"mode=7", CURRENT, "Requested mode is invalid"},
        {"mode=3", CURRENT, "Invalid PixelFormat"},
        {"mode=5", CURRENT, "Couldn't get mode information", "QueryMode"},
        {"mode=5", CURRENT, "Failed to set requested mode", "SetMode"},
        {"800x600", CURRENT},
        {"800x600-rgb", 0},
        {"1024x768", 1},
        {"1024x768", 1, "", "QueryMode"},
        {"1024x768-32", 4},
        {"1024x768-rgb", 5},
        {"1920x1080", CURRENT, "Couldn't find requested mode"},
        {"800x600-16", CURRENT, "Couldn't find requested mode"},
        {"auto", 4},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.request);
        scripted_firmware firmware;
        scripted_display display{MODES, CURRENT};
        firmware.fail(each.failing_call, EFI_DEVICE_ERROR, 1);
        parse_display_request(each.request);
        apply_display_request(&display);
        EXPECT_EQ(display.state.Mode, each.mode);
        EXPECT_EQ(firmware.console,
                  each.error.empty() ? "" : "EFI stub: ERROR: " + each.error + "\n");
        EXPECT_EQ(firmware.count("SetMode") == 1,
                  each.mode != CURRENT || each.error.starts_with("Failed"));
        EXPECT_TRUE(firmware.holds_nothing());
    }
}

TEST(DisplayMode, TheCurrentModeWinsATieForTheLargest) {
    const scripted_firmware firmware;
    scripted_display display{MODES, 5};
    parse_display_request("auto");
    apply_display_request(&display);
    EXPECT_EQ(display.state.Mode, 5U);
}

TEST(DisplayMode, ListsTheModesAndWaitsEvenWithoutAKeyboard) {
    scripted_firmware firmware;
    scripted_display display{MODES, CURRENT};
    firmware.fail("QueryMode", EFI_DEVICE_ERROR, 5);
    parse_display_request("list");
    apply_display_request(&display);
    EXPECT_EQ(firmware.console,
              "Available graphics modes are 0-6\n"
              "  * = current mode\n"
              "  - = unusable mode\n"
              "Mode   0   : Resolution 800x600-rgb\n"
              "Mode   1   : Resolution 1024x768-16\n"
              "Mode   2 * : Resolution 800x600-bgr\n"
              "Mode   3  -: Resolution 1920x1080-blt\n"
              "Mode   5   : Resolution 1024x768-rgb\n"
              "Mode   6  -: Resolution 4000x3000-xxx\n"
              "\nPress any key to continue (or wait 10 seconds)\n");
    EXPECT_EQ(firmware.timer_units, 100'000'000U);
    EXPECT_EQ(firmware.stalled_microseconds, 0U);

    firmware.system_table.ConIn = nullptr;
    apply_display_request(&display);
    EXPECT_THAT(firmware.console,
                testing::EndsWith("ERROR: Unable to read key, continuing in 10 seconds\n"));
    EXPECT_EQ(firmware.stalled_microseconds, 10'000'000U);
    EXPECT_EQ(firmware.count("SetMode"), 0U);
}

TEST(Framebuffer, RecordHasItsFieldsAtFixedOffsets) {
    const struct {
        display_mode mode;
        uint64_t base;
        uint32_t depth, line_bytes, features;
        blob bits_and_lsb;
    } cases[]{
        {mode_of(1920, 1080), 0x90000000, 32, 7680, 1, {8, 16, 8, 8, 8, 0, 8, 24}},
        {mode_of(16384, 10, RGB), 0x290000000, 32, 0, 3, {8, 0, 8, 8, 8, 16, 8, 24}},
        {{0, 600, 480, PixelBitMask, RGB_565, 640}, 0x1000, 16, 1280, 1, {5, 11, 6, 5, 5, 0, 0, 0}},
        {mode_of(3, 1, PixelBitMask, {0x81000000, 0xff00, 0x7f, 0}),
         0,
         23,
         8,
         1,
         {8, 24, 8, 8, 7, 0, 0, 0}},
    };
    for (const auto& each : cases) {
        scripted_firmware firmware;
        scripted_display display{{each.mode}};
        display.state.FrameBufferBase = each.base;
        const std::vector<std::pair<size_t, uint64_t>> fields{
            {0x0f, 0x70},
            {0x12, each.mode.HorizontalResolution},
            {0x14, each.mode.VerticalResolution},
            {0x16, each.depth},
            {0x18, each.base},
            {0x1c, each.line_bytes * each.mode.VerticalResolution},
            {0x24, each.line_bytes},
            {0x32, 1},
            {0x36, each.features},
            {0x3a, each.base >> 32}};
        blob expected(64);
        for (const auto& [offset, value] : fields) {
            expected = patched(expected, offset, static_cast<uint32_t>(value));
        }
        std::ranges::copy(each.bits_and_lsb, &expected[0x26]);

        const framebuffer_record* record = record_after_boot();
        EXPECT_EQ(bytes_at(reinterpret_cast<uintptr_t>(record), 64), expected);
        EXPECT_EQ(firmware.pools.at(firmware.table(FRAMEBUFFER_RECORD_GUID)).type,
                  EfiRuntimeServicesData);
    }
}

TEST(Framebuffer, PrefersAUsableConsoleOutput) {
    for (const bool tagged : {false, true}) {
        const scripted_firmware firmware;
        scripted_display unusable{{mode_of(1, 1, PixelBltOnly)}}, first{{mode_of(2, 2)}},
            second{{mode_of(3, 3)}};
        unusable.tag_as_console();
        if (tagged) second.tag_as_console();
        EXPECT_EQ(record_after_boot()->width_px, tagged ? 3 : 2);
    }
}

TEST(Framebuffer, LeavesNoRecordAndNoMessageWithoutAnOutputToDescribe) {
    const std::vector<std::pair<const char*, size_t>> failures{{"AllocatePool", 4},
                                                               {"InstallConfigurationTable", 2},
                                                               {"AllocatePool", 5},
                                                               {"LocateHandle", 2},
                                                               {"HandleProtocol", 2}};
    for (const auto& [call, occurrence] : failures) {
        scripted_firmware firmware;
        const scripted_display display{{mode_of(640, 480)}};
        firmware.fail(call, EFI_DEVICE_ERROR, occurrence);
        EXPECT_EQ(record_after_boot(), nullptr) << call;
        EXPECT_THAT(firmware.console, testing::Not(testing::HasSubstr("ERROR")));
    }
}

}  // namespace

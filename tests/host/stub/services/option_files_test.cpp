#include "stub/services/option_files.h"

#include <gtest/gtest.h>

#include "tests/host/support/scripted_devices.h"

namespace {

using namespace std::string_literals;

constexpr uintptr_t UNWRITTEN = 1;
constexpr uint64_t TOP = RAM_START + RAM_BYTES;

struct loading {
    uintptr_t addr = UNWRITTEN;
    uint32_t size = UNWRITTEN;
    EFI_STATUS status;

    explicit loading(std::u16string_view options, uintptr_t soft_limit = 0xffffffff) {
        scripted_firmware& firmware = scripted_firmware::current();
        firmware.set_load_options(options);
        status = load_option_named_files(&firmware.loaded_image, u"dtb=", 8, soft_limit, 0xffffffff,
                                         &addr, &size);
    }
};

TEST(OptionFiles, FindsNamesWhereverTheOptionStands) {
    const std::vector<std::pair<std::u16string, std::vector<std::u16string>>> cases{
        {u"DTB=a quiet dtb=", {}},
        {u"xdtb=a -- \"dtb=b\"", {u"a", u"b\""}},
        {u"dtb=/\\/boot/x.dtb\0dtb=b\r\n"s, {u"boot\\x.dtb", u"b\r"}},
        {u"dtb= dtb=/", {u"", u""}},
        {u"dtb=" + std::u16string(255, u'n') + u"dtb=rest", {std::u16string(255, u'n'), u"rest"}},
    };
    for (const auto& [options, names] : cases) {
        const scripted_firmware firmware;
        scripted_volume volume{{}};
        for (const std::u16string& name : names) volume.files[name] = {};
        const loading loaded{options};
        EXPECT_EQ(volume.names_asked_for, names);
        EXPECT_EQ(firmware.count("OpenVolume"), names.empty() ? 0U : 1U);
        EXPECT_EQ(std::tuple(loaded.status, loaded.addr, loaded.size),
                  std::tuple(EFI_SUCCESS, 0U, 0U));
    }
}

TEST(OptionFiles, JoinsFilesAndGrowsOnlyPastAPageEnd) {
    const scripted_firmware firmware;
    const blob all = pattern(4097);
    const scripted_volume volume{{{u"a", {{&all[0], &all[3072]}}},
                                  {u"b", {{&all[3072], &all[4096]}}},
                                  {u"c", {{all[4096]}}}}};
    const loading loaded{u"dtb=a dtb=b dtb=c"};
    EXPECT_EQ(bytes_at(loaded.addr, loaded.size), all);
    EXPECT_EQ(firmware.count("AllocatePages"), 2U);
    EXPECT_EQ(firmware.held_pages(), strings{pages_at(loaded.addr, 2)});
}

TEST(OptionFiles, PassesTheSoftLimitOnlyForWantOfRoom) {
    scripted_firmware firmware;
    const scripted_volume volume{{{u"a", {pattern(1)}}}};
    EXPECT_EQ(loading(u"dtb=a", RAM_START + 0xfff).addr, RAM_START);
    EXPECT_EQ(loading(u"dtb=a", RAM_START + 0xfff).addr, TOP - 0x1000);
    firmware.fail("AllocatePages", EFI_NOT_FOUND, firmware.count("AllocatePages") + 1);
    EXPECT_EQ(loading(u"dtb=a", RAM_START + 0xfff).status, EFI_NOT_FOUND);
    EXPECT_EQ(load_option_named_files(nullptr, u"dtb=", 8, 0, 0, nullptr, nullptr),
              EFI_INVALID_PARAMETER);
}

TEST(OptionFiles, EachFailureGivesItsMessageAndReleasesInOrder) {
    const std::string first = pages_at(TOP - 0x1000, 1), grown = pages_at(TOP - 0x3000, 2);
    const strings before_growth{"file", "file", "root", first};
    const strings after_growth{"file", first, "file", "root", grown};
    const std::string no_memory = "Failed to allocate memory for files";
    const struct {
        const char* call;
        size_t occurrence;
        uint64_t second_size;
        EFI_STATUS status;
        std::string message;
        strings releases;
        uint64_t second_attribute = scripted_volume::ARCHIVE;
    } cases[]{
        {"HandleProtocol", 1, 5000, EFI_DEVICE_ERROR, "Failed to handle fs_proto", {}},
        {"OpenVolume", 1, 5000, EFI_DEVICE_ERROR, "Failed to open volume", {}},
        {"Open", 2, 5000, EFI_DEVICE_ERROR, "Failed to open file: d\\b", {"file", "root", first}},
        {"GetInfo", 2, 5000, EFI_DEVICE_ERROR, "Failed to get file info", before_growth},
        {"AllocatePages", 2, 5000, EFI_DEVICE_ERROR, no_memory, before_growth},
        {"Read", 3, 5000, EFI_DEVICE_ERROR, "Failed to read file", after_growth},
        {"", 0, 5001, EFI_LOAD_ERROR, "Failed to read file", after_growth},
        {"", 0, 5000, EFI_LOAD_ERROR, "Failed to read file", after_growth,
         scripted_volume::DIRECTORY | scripted_volume::ARCHIVE},
        {"", 0, 0x100000001, EFI_OUT_OF_RESOURCES, no_memory, before_growth},
        {"", 0, 0xfffffff8, EFI_OUT_OF_RESOURCES, no_memory, before_growth},
        {"AllocatePages", 2, 0xfffff000 - 9, EFI_OUT_OF_RESOURCES, no_memory, before_growth},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.message);
        scripted_firmware firmware;
        const scripted_volume volume{
            {{u"a", {pattern(10)}},
             {u"d\\b", {pattern(5000), each.second_size, each.second_attribute}}}};
        firmware.fail(each.call, EFI_DEVICE_ERROR, each.occurrence);
        const loading loaded{u"dtb=a dtb=d/b dtb=a"};
        EXPECT_EQ(std::tuple(loaded.status, loaded.addr, loaded.size),
                  std::tuple(each.status, UNWRITTEN, UNWRITTEN));
        EXPECT_EQ(firmware.console, "EFI stub: ERROR: " + each.message + "\n");
        EXPECT_EQ(firmware.releases, each.releases);
    }
}

}  // namespace

// Seeded runs of damaged input, for all that reaches the image from outside. The sanitizers and
// the test's time limit are the main judges.

#include <random>

#include <gtest/gtest.h>
#include <libfdt.h>
#include <sys/mman.h>

#include "decompress/unpack_xz.h"
#include "kernel_tables.h"
#include "start/ram_base.h"
#include "stub/boot/handoff.h"
#include "stub/services/tpm_log.h"
#include "tests/host/support/device_tree.h"
#include "tests/host/support/scripted_devices.h"
#include "tests/host/support/stand_ins.h"
#include "tests/host/support/xz_stream.h"

namespace {

class MutatedInput : public testing::Test {
protected:
    size_t below(size_t limit) { return random_() % limit; }

    // A few bytes changed, or words set to values on which size arithmetic tends to break.
    blob mutated(blob input, bool big_endian) {
        for (size_t changes = 1 + below(3); changes > 0; --changes) {
            if (below(2) == 0) {
                input[below(input.size())] = static_cast<uint8_t>(random_());
                continue;
            }
            const std::array<size_t, 4> words{below(20), -below(100), 0x7ffffff0 + below(32),
                                              below(input.size())};
            const auto word = static_cast<uint32_t>(words[below(words.size())]);
            const size_t offset = below(input.size() - 3);
            input = big_endian ? patched(input, offset / 4 * 4, cpu_to_fdt32(word))
                               : patched(input, offset, word);
        }
        return input;
    }

private:
    std::mt19937 random_{20261226};
};

TEST_F(MutatedInput, LoadOptions) {
    const std::vector<std::u16string> fragments{u" ",
                                                u" ",
                                                u"\"",
                                                u"=",
                                                u",",
                                                u"--",
                                                u"/",
                                                u"\n",
                                                {u'\0'},
                                                u"dtb=",
                                                u"dtb=a ",
                                                u"efi=",
                                                u"debug",
                                                u"video=efifb:",
                                                u"mode=",
                                                u"0x",
                                                u"800",
                                                u"x",
                                                u"600",
                                                u"-",
                                                u"rgb",
                                                u"list",
                                                u"auto",
                                                u"quiet",
                                                u"\xd800",
                                                u"\xdc00",
                                                u"\u00e0",
                                                u"\u20ac",
                                                std::u16string(250, u'9'),
                                                std::u16string(335, u'\u20ac')};
    size_t booted = 0;
    for (int round = 0; round < 4000; ++round) {
        std::u16string options;
        for (size_t count = below(16); count > 0; --count) {
            options += fragments[below(fragments.size())];
        }
        blob raw = bytes_at(reinterpret_cast<uintptr_t>(options.data()), options.size() * 2);
        if (raw.size() > 4 && below(4) == 0) raw = mutated({raw.begin(), raw.end() - 1}, false);

        scripted_firmware firmware;
        const scripted_volume volume{{{u"a", {board_tree()}}}};
        const scripted_display display{{mode_of(640, 480), mode_of(800, 600)}};
        firmware.set_raw_load_options(raw);
        if (const std::optional kernel = boot().kernel) {
            ++booted;
            ASSERT_LE(property(kernel->tree, "/chosen", "bootargs").value_or(blob{}).size(), 1024U);
        } else {
            ASSERT_EQ(firmware.held_pages(), strings{});
        }
    }
    EXPECT_GT(booted, 2000U);
}

TEST_F(MutatedInput, DeviceTreesFromABootLoader) {
    for (int round = 0; round < 200'000; ++round) {
        blob tree = mutated(board_tree(), true);
        // A boot loader gives no other size than the header's, so that one has to be true.
        fdt_set_totalsize(tree.data(),
                          std::min(fdt_totalsize(tree.data()), static_cast<uint32_t>(tree.size())));
        ASSERT_EQ(resolve_ram_base(0x48000000, tree.data()) % RAM_BASE_ALIGN, 0U);
    }
}

TEST_F(MutatedInput, DeviceTreesUnderUefi) {
    size_t accepted = 0;
    for (int round = 0; round < 30'000; ++round) {
        const blob given = mutated(board_tree(), true);
        const scripted_firmware firmware;
        uintptr_t tree = 0;
        if (prepare_handoff_tree_and_exit(firmware.image_handle, &tree, 0x1000, 1, "a",
                                          given.data(),
                                          static_cast<uint32_t>(given.size())) != EFI_SUCCESS) {
            ASSERT_TRUE(firmware.holds_nothing());
            continue;
        }
        ++accepted;
        ASSERT_EQ(fdt_check_header(reinterpret_cast<void*>(tree)), 0) << round;
        ASSERT_EQ(fdt_num_mem_rsv(reinterpret_cast<void*>(tree)), 0) << round;
        ASSERT_EQ(published_map(reinterpret_cast<void*>(tree)).size(), firmware.regions.size());
    }
    EXPECT_GT(accepted, 5000U);
}

// The firmware tells where a log starts but not where its memory ends, so here the memory reaches
// as far as a 32-bit size can lead. Below its start nothing is readable.
class log_area {
public:
    log_area() {
        mprotect(start(), SIZE - EFI_PAGE_SIZE, PROT_READ);
        mprotect(start(), EFI_PAGE_SIZE, PROT_READ | PROT_WRITE);
    }
    ~log_area() { munmap(mapping_, SIZE); }

    [[nodiscard]] uint8_t* holding(const blob& contents) const {
        std::ranges::copy(contents, start());
        return start();
    }

private:
    static constexpr size_t SIZE = 4200 * MIB;
    [[nodiscard]] uint8_t* start() const { return static_cast<uint8_t*>(mapping_) + EFI_PAGE_SIZE; }
    void* mapping_ =
        mmap(nullptr, SIZE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
};

TEST_F(MutatedInput, EventLogs) {
    const log_area log_memory, final_memory;
    const std::vector<blob> agile{first_agile_event(), agile_event(5), agile_event(10)};
    const std::vector<blob> legacy{legacy_event(5), legacy_event(7)};
    const blob final_events = final_events_table(2, {agile_event(2), agile_event(6)});
    size_t copied = 0;
    for (int round = 0; round < 30'000; ++round) {
        scripted_firmware firmware;
        scripted_tpm tpm{round % 4 == 0 ? legacy : agile};
        if (round % 4 == 0) tpm.format = EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2;
        const uint64_t last_offset =
            below(8) == 0 ? below(400) - 200 : tpm.last_entry - tpm.location;
        uint8_t* log = log_memory.holding(mutated(tpm.log, false));
        tpm.location = reinterpret_cast<uintptr_t>(log);
        tpm.last_entry = tpm.location + last_offset;
        firmware.set_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID,
                           final_memory.holding(mutated(final_events, false)));

        copy_tpm_event_log();
        if (auto* record = static_cast<tpm_log_record*>(firmware.table(TPM_LOG_RECORD_GUID))) {
            ++copied;
            ASSERT_GE(record->log_length, last_offset);
            ASSERT_EQ(firmware.pools.at(record).size, record->log_length + uint64_t{12});
            ASSERT_EQ(memcmp(record->log_data, log, record->log_length), 0);
        }
    }
    EXPECT_GT(copied, 20'000U);
}

TEST_F(MutatedInput, PayloadsNeverInflateToAWrongKernel) {
    const decompressor_memory memory;
    const blob kernel = code_like(6000);
    const blob stream = xz_stream(kernel);
    blob output(4 * MIB);  // A damaged chunk header may claim up to 2 MiB.
    auto is_refused = [&](const blob& payload) {
        // The right kernel of an earlier round would hide a false success.
        std::fill_n(output.begin(), kernel.size(), 0);
        return unpack_xz_buffer(payload.data(), static_cast<uint32_t>(payload.size()),
                                output.data(), [](const char*) {}) != 0;
    };
    ASSERT_FALSE(is_refused(stream));

    for (size_t offset = 0; offset < stream.size(); ++offset) {
        ASSERT_TRUE(offset == 0 || is_refused({stream.data(), stream.data() + offset}))
            << "cut at " << offset;
        for (const size_t change : {size_t{1} << below(8), 1 + below(255)}) {
            blob damaged = stream;
            damaged[offset] ^= static_cast<uint8_t>(change);
            ASSERT_TRUE(is_refused(damaged) ||
                        std::equal(kernel.begin(), kernel.end(), output.begin()))
                << "changed at " << offset;
        }
    }
}

}  // namespace

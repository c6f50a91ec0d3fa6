#include <gtest/gtest.h>
#include <xz.h>

#include "decompress/arena.h"
#include "decompress/driver.h"
#include "decompress/reports.h"
#include "decompress/unpack_xz.h"
#include "tests/host/support/scripted_devices.h"
#include "tests/host/support/stand_ins.h"
#include "tests/host/support/xz_stream.h"

namespace {

const std::string UNSUPPORTED =
    "Input was encoded with settings that are not supported by this XZ decoder";
const std::string CORRUPT = "XZ-compressed data is corrupt";

std::string halt(const std::string& message) {
    return "\n\n" + message + "\n\n -- System halted<halted>";
}

class Decompressor : public testing::Test {
protected:
    decompressor_memory memory;
    const blob kernel = code_like(6001);
    blob output = blob(kernel.size());

    uintptr_t allocate(int32_t size) { return reinterpret_cast<uintptr_t>(arena_alloc(size)); }

    std::string run(const blob& payload, uint32_t arena_bytes = ARENA_SIZE) {
        pointer_table.payload_start = payload.data();
        pointer_table.payload_end = payload.data() + payload.size();
        const uintptr_t arena = std::exchange(memory.arena_start, 0);
        return output_of([&] {
            EXPECT_EQ(run_decompression(reinterpret_cast<uintptr_t>(output.data()), arena,
                                        arena + arena_bytes, 0x8e0),
                      0);
        });
    }
};

TEST_F(Decompressor, ArenaAlignsBlocksAndIsReclaimedOnlyAsAWhole) {
    EXPECT_EQ(allocate(5), memory.arena_start);
    EXPECT_EQ(allocate(-1), 0U);
    EXPECT_EQ(allocate(0), memory.arena_start + 8);
    arena_release(nullptr);
    EXPECT_EQ(memory.arena_cursor, memory.arena_start + 8);
    arena_release(nullptr);
    EXPECT_EQ(memory.arena_cursor, memory.arena_start);
}

TEST_F(Decompressor, ArenaRefusesABlockThatReachesItsEndAndAllAfterIt) {
    EXPECT_EQ(allocate(ARENA_SIZE - 1), memory.arena_start);
    arena_release(nullptr);
    EXPECT_EQ(allocate(ARENA_SIZE), 0U);
    EXPECT_EQ(allocate(4), 0U);
    EXPECT_EQ(memory.arena_live_count, 0);
}

TEST_F(Decompressor, CrcIsTheStandardOneAtAnyAlignmentAndLength) {
    xz_crc32_init();
    for (size_t start = 0; start < 4; ++start) {
        for (size_t size = 0; size < 20; ++size) {
            EXPECT_EQ(xz_crc32(&kernel[start], size, 77), lzma_crc32(&kernel[start], size, 77));
        }
    }
}

TEST_F(Decompressor, InflatesThePayloadAndLeavesItsTrailerUnread) {
    blob payload = xz_stream(kernel);
    payload.insert(payload.end(), {0xff, 0xff, 0xff, 0xff});
    EXPECT_EQ(run(payload), "Uncompressing Tevra... done, booting the kernel.\n");
    EXPECT_EQ(output, kernel);
    EXPECT_EQ(memory.output_base, reinterpret_cast<uintptr_t>(output.data()));
    EXPECT_EQ(memory.machine_number, 0x8e0U);
}

TEST_F(Decompressor, ReportsEachKindOfStreamOnceAndEmptiesTheArena) {
    const blob good = xz_stream(kernel);
    const std::vector<std::pair<blob, strings>> cases{
        {xz_stream(kernel, LZMA_CHECK_NONE), {}},
        {xz_stream(kernel, LZMA_CHECK_CRC32, NO_BRANCH_FILTER), {}},
        {patched(good, 0, 0), {"Input is not in the XZ format (wrong magic bytes)"}},
        {xz_stream(kernel, LZMA_CHECK_CRC64), {UNSUPPORTED}},
        {xz_stream(kernel, LZMA_CHECK_SHA256), {UNSUPPORTED}},
        {xz_stream(kernel, LZMA_CHECK_CRC32, LZMA_FILTER_X86), {UNSUPPORTED}},
        {xz_stream(kernel, LZMA_CHECK_CRC32, LZMA_FILTER_ARM, 16), {UNSUPPORTED}},
        {patched(good, 200, 0), {CORRUPT}},
        {{good.begin(), good.end() - 1}, {CORRUPT}},
    };
    for (const auto& [stream, expected] : cases) {
        static strings reported;
        reported.clear();
        const int result =
            unpack_xz_buffer(stream.data(), static_cast<uint32_t>(stream.size()), output.data(),
                             [](const char* message) { reported.emplace_back(message); });
        EXPECT_EQ(reported, expected);
        EXPECT_EQ(result, expected.empty() ? 0 : -1);
        EXPECT_EQ(memory.arena_live_count, 0);
        EXPECT_EQ(memory.arena_cursor, memory.arena_start);
    }
}

TEST_F(Decompressor, HaltsWithTheMessageOfEachFatalCondition) {
    const std::string begun = "Uncompressing Tevra...";
    const blob damaged = patched(xz_stream(kernel), 200, 0);
    EXPECT_EQ(run(damaged), begun + halt(CORRUPT));
    EXPECT_EQ(run(xz_stream(kernel), 0x4000), begun + halt("XZ decompressor ran out of memory"));
    pointer_table.halt_with_message = [](const char*) {};
    EXPECT_EQ(run(damaged), begun + halt("decompressor returned an error"));
    EXPECT_EQ(output_of([] { report_buffer_overflow("strnlen"); }),
              halt("detected buffer overflow"));
}

}  // namespace

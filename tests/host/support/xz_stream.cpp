#include "tests/host/support/xz_stream.h"

#include <gtest/gtest.h>

#include "tests/host/support/scripted_devices.h"

blob code_like(size_t size) {
    blob code = pattern(size);
    for (size_t at = 0; at + 4 <= size; at += 4) {
        code[at + 3] = code[at] % 4 == 0 ? 0xeb : 0xe5;
        code[at + 2] = code[at + 1] = code[at] &= 0x0f;
    }
    return code;
}

blob xz_stream(const blob& data, lzma_check check, lzma_vli branch_filter, uint32_t start_offset) {
    lzma_options_lzma lzma2{};
    lzma_lzma_preset(&lzma2, 1);
    lzma_options_bcj bcj{start_offset};
    const std::array<lzma_filter, 3> filters{
        {{branch_filter, &bcj}, {LZMA_FILTER_LZMA2, &lzma2}, {LZMA_VLI_UNKNOWN, nullptr}}};

    blob space(lzma_stream_buffer_bound(data.size()));
    lzma_stream encoder = LZMA_STREAM_INIT;
    EXPECT_EQ(
        lzma_stream_encoder(&encoder, &filters[branch_filter == NO_BRANCH_FILTER ? 1 : 0], check),
        LZMA_OK);
    encoder.next_in = data.data();
    encoder.avail_in = data.size();
    encoder.next_out = space.data();
    encoder.avail_out = space.size();
    EXPECT_EQ(lzma_code(&encoder, LZMA_FINISH), LZMA_STREAM_END);
    blob stream{space.data(), encoder.next_out};
    lzma_end(&encoder);
    return stream;
}

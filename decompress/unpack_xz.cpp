#include "decompress/unpack_xz.h"

#include <xz.h>

namespace {

const char* failure_message(xz_ret result) {
    switch (result) {
    case XZ_MEM_ERROR:
        return "XZ decompressor ran out of memory";
    case XZ_FORMAT_ERROR:
        return "Input is not in the XZ format (wrong magic bytes)";
    case XZ_OPTIONS_ERROR:
        return "Input was encoded with settings that are not supported by this XZ decoder";
    case XZ_DATA_ERROR:
    case XZ_BUF_ERROR:
        return "XZ-compressed data is corrupt";
    default:
        return "Bug in the XZ decompressor";
    }
}

xz_ret decode(xz_buf buffer) {
    // In single-call mode the output is the dictionary, so the kernel's size costs no memory.
    xz_dec* decoder = xz_dec_init(XZ_SINGLE, 0);
    if (decoder == nullptr) return XZ_MEM_ERROR;

    const xz_ret result = xz_dec_run(decoder, &buffer);
    xz_dec_end(decoder);
    return result;
}

}  // namespace

int unpack_xz_buffer(const uint8_t* input, uint32_t length, uint8_t* output,
                     error_callback report_error) {
    xz_crc32_init();
    const xz_ret result = decode({.in = input,
                                  .in_pos = 0,
                                  .in_size = length,
                                  .out = output,
                                  .out_pos = 0,
                                  .out_size = UINT32_MAX});
    if (result == XZ_STREAM_END) return 0;

    report_error(failure_message(result));
    return -1;
}

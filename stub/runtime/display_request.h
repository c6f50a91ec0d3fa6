// The graphics mode that the user asks for with "video=efifb:".
#pragma once

#include <cstdint>

enum display_request_kind : uint32_t {
    DISPLAY_REQUEST_NONE,
    DISPLAY_REQUEST_MODE_NUMBER,  // mode=N
    DISPLAY_REQUEST_RESOLUTION,   // WIDTHxHEIGHT, WIDTHxHEIGHT-rgb, -bgr or -DEPTH
    DISPLAY_REQUEST_LARGEST,      // auto
    DISPLAY_REQUEST_LISTING,      // list
};

constexpr int32_t ANY_PIXEL_FORMAT = -1;
constexpr uint8_t ANY_PIXEL_DEPTH = 0;

// Fields that the kind does not use may hold what an earlier item left.
struct display_request_record {
    display_request_kind request_kind;
    uint32_t mode_or_width;
    uint32_t wanted_height;
    int32_t wanted_format;
    uint8_t wanted_depth;
};

extern display_request_record display_request;

// Takes a comma-separated list: the last item that is understood decides, the rest are skipped.
void parse_display_request(const char* text);

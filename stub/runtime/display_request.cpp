#include "stub/runtime/display_request.h"

#include "stub/runtime/text.h"
#include "uefi/graphics_output.h"

display_request_record display_request{};

namespace {

// Steps over a decimal number if the text starts with one, and keeps its low bits.
template <typename Number>
bool take_decimal(const char*& text, Number& number) {
    if (!has_class(*text, CHAR_DIGIT)) return false;
    number = static_cast<Number>(text_to_u64(text, &text, 10));
    return true;
}

void parse_mode_number(const char* item) {
    if (!take_prefix(item, "mode=")) return;
    const auto number = static_cast<uint32_t>(text_to_u64(item, &item, 0));
    if (!ends_item(*item)) return;
    display_request.request_kind = DISPLAY_REQUEST_MODE_NUMBER;
    display_request.mode_or_width = number;
}

void parse_resolution(const char* item) {
    display_request_record request{DISPLAY_REQUEST_RESOLUTION, 0, 0, ANY_PIXEL_FORMAT,
                                   ANY_PIXEL_DEPTH};
    if (!take_decimal(item, request.mode_or_width) || !take_prefix(item, "x") ||
        !take_decimal(item, request.wanted_height)) {
        return;
    }

    if (take_prefix(item, "-rgb")) {
        request.wanted_format = PixelRedGreenBlueReserved8BitPerColor;
    } else if (take_prefix(item, "-bgr")) {
        request.wanted_format = PixelBlueGreenRedReserved8BitPerColor;
    } else if (take_prefix(item, "-") && !take_decimal(item, request.wanted_depth)) {
        return;
    }
    if (ends_item(*item)) display_request = request;
}

}  // namespace

void parse_display_request(const char* text) {
    // The forms begin differently, so at most one of them accepts an item.
    for (; *text != '\0'; text = next_item(text)) {
        parse_mode_number(text);
        parse_resolution(text);
        if (item_is(text, "auto")) display_request.request_kind = DISPLAY_REQUEST_LARGEST;
        if (item_is(text, "list")) display_request.request_kind = DISPLAY_REQUEST_LISTING;
    }
}

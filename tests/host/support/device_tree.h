// Device trees for the tests to hand in, and a look into those that come out.
#pragma once

#include <optional>

#include "tests/host/support/scripted_firmware.h"

// Names and values, in document order.
using properties = std::vector<std::pair<std::string, blob>>;
using nodes = std::vector<std::pair<std::string, properties>>;

blob cells(const std::vector<uint32_t>& values);
blob text(const std::string& value);

// Packed, with nothing readable behind it.
blob make_tree(const properties& root, const nodes& children = {}, unsigned reservations = 0);

// A board with memory, a /chosen of its own and two reservation entries.
blob board_tree();

// The same with a property whose length leads libfdt's walk back to the property itself.
blob endless_tree();

std::optional<blob> property(const void* tree, const char* path, const char* name);

// The memory map that /chosen points at.
std::vector<EFI_MEMORY_DESCRIPTOR> published_map(const void* tree);

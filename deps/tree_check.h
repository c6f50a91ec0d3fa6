// libfdt refuses most damage to a tree by itself. These tests cover what it takes on trust.
#pragma once

// For a blob with the device-tree magic. libfdt would load words from a misaligned structure
// block, and take a property length with the top bit set as a step backwards, perhaps for ever.
bool is_safe_to_walk(const void* tree);

// For a tree with a valid header. fdt_open_into would also read a misaligned reservation list, and
// take the error code of an unterminated one for its length.
bool is_safe_to_copy(const void* tree);

#pragma once

#include "uefi/base.h"

// Sets the option flags and the display request from the words of the command line that are meant
// for the stub, and leaves the text as it is. Fails only for want of memory.
EFI_STATUS apply_boot_options(const char* text);

// Cuts the `name` or `name=value` at `args` out of the text, without its enclosing quotes, and
// returns the start of the next token. *value is null when there is no '='.
char* take_next_token(char* args, char** name, char** value);

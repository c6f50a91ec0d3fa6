// The two ends of the decompressor's reports. The host tests put their own in place of both.
#pragma once

// Discards the character: the image knows no output device of the board.
void emit_character(char character);

[[noreturn]] void spin_for_ever();

#include "decompress/character_output.h"

void emit_character(char /*character*/) {}

void spin_for_ever() {
    // Without a side effect the compiler may assume that the loop ends.
    for (;;) asm volatile("");
}

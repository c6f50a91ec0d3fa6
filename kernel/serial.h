#pragma once

// Prints one line on the serial port of QEMU's virt board, after "kernel: ".
void report(const char* format, ...);

// Forced into every file of the image. With declarations hidden too, -fpic reaches all code and
// data relative to the program counter and needs no table that somebody would have to relocate.
#pragma once

#pragma GCC visibility push(hidden)

// Forced into XZ Embedded's files: how the library is configured, and where its memory comes from.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#define XZ_DEC_SINGLE
#define XZ_DEC_ARM
#ifndef NOINLINE
#define NOINLINE
#endif

void* arena_alloc(int32_t size);
void arena_release(void* block);

#define malloc(size) arena_alloc((int32_t)(size))
#define free(block) arena_release(block)

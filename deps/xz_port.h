// Forced into XZ Embedded's files: how the library is configured, and where its memory comes from.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#define XZ_DEC_SINGLE
#define XZ_DEC_ARM

// The library marks its two outer state machines so. They run once for each chunk of the stream.
#define NOINLINE __attribute__((cold))

void* arena_alloc(int32_t size);
void arena_release(void* block);

#define malloc(size) arena_alloc((int32_t)(size))
#define free(block) arena_release(block)

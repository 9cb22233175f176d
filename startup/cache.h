// Cache maintenance. The constants are macros because startup.S shares them.
#pragma once

#define CACHE_LINE_SIZE 32
#define CACHE_HIT_INVALIDATE_I 0x10
#define CACHE_HIT_WRITEBACK_INV_D 0x15

#ifndef __ASSEMBLER__

#include <stdint.h>

// Makes `size` bytes from `start` safe to execute: every line that holds one of them is written
// back from the data cache, then dropped from the instruction cache.
extern "C" void cache_flush_range(uint32_t start, uint32_t size);

#endif

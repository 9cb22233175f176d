#include "startup/cache.h"

void cache_flush_range(uint32_t start, uint32_t size) {
    if (size == 0) {
        return;
    }
    const uint32_t end = start + size;
    for (uint32_t line = start & ~(CACHE_LINE_SIZE - 1U); line < end; line += CACHE_LINE_SIZE) {
        asm volatile("cache %1, 0(%0)\n\t"
                     "cache %2, 0(%0)"
                     :
                     : "r"(line), "i"(CACHE_HIT_WRITEBACK_INV_D), "i"(CACHE_HIT_INVALIDATE_I)
                     : "memory");
    }
}

// MIPS code: the kernel of a `make boot` with no input. It runs on the stack that it is handed.
#include <stdint.h>

#include "console/format.h"

extern "C" [[noreturn, gnu::section(".entry")]] void demo_kernel(uint32_t a0, uint32_t a1,
                                                                 uint32_t a2, uint32_t a3) {
    console_printf("Demo kernel: a0=%08x a1=%08x a2=%08x a3=%08x\n", a0, a1, a2, a3);
    for (;;) {
        asm volatile("");
    }
}

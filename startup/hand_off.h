#pragma once

#include <stdint.h>

#include "startup/layout.h"

// Jumps to `entry` with a0 to a3 set and every stack frame released. C++ cannot say this: a call
// through a function pointer may become a jalr with the caller's frame still open.
[[noreturn]] inline void hand_off(uint32_t entry, const volatile uint32_t (&arguments)[4]) {
    asm volatile(
        ".set push\n\t"
        ".set noreorder\n\t"
        "lw   $4, 0(%[arguments])\n\t"
        "lw   $5, 4(%[arguments])\n\t"
        "lw   $6, 8(%[arguments])\n\t"
        "lw   $7, 12(%[arguments])\n\t"
        "jr   %[entry]\n\t"
        " move $sp, %[stack]\n\t"
        ".set pop"
        :
        : [entry] "r"(entry), [arguments] "r"(arguments), [stack] "r"(initial_stack_pointer)
        : "$4", "$5", "$6", "$7", "memory");
    __builtin_unreachable();
}

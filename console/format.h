// A small printf. A conversion reads
//
//     % [l] [-] [0] [width] [.precision] letter
//
// with each element looked for once and in this order; "l" and the precision change nothing.
// The letters are b, o, O, d, D, u, U, x, X, c and s. Any other byte there is printed as it is.
#pragma once

#include <stdint.h>

// The longest text run and the longest converted field. One more is fatal: the engine prints
// "fatal error in lp_Print!" and spins.
constexpr int32_t format_limit = 256;

extern "C" {

void console_printf(const char* format, ...);

// `arguments` holds one word for each conversion that takes one.
void lp_Print(const char* format, const uint32_t* arguments);
}

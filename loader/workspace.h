#pragma once

#include <stdint.h>

// The number of 32-bit entries that the decoder keeps in prob_workspace. The build step works out
// from it how much RAM the board must have.
constexpr uint32_t prob_count(uint32_t lc, uint32_t lp) {
    return 1846 + (768U << (lc + lp));
}

// Addresses that the link settles (startup/layout.ld).
#pragma once

#include <stdint.h>

extern "C" {
extern const uint8_t load_address[];
extern const uint8_t link_address[];
extern const uint8_t payload_start[];
extern const uint8_t image_end[];
extern const uint8_t initial_stack_pointer[];
extern uint32_t prob_workspace[];
}

// To C++ the symbols above are unrelated arrays, which it may not compare or subtract.
inline uint32_t address_of(const void* place) {
    return reinterpret_cast<uintptr_t>(place);
}

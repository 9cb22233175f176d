// All of the loader's variables: eight words, which startup/layout.ld puts in order directly
// above the image and `startup` clears.
#pragma once

#include <stdint.h>

struct DecoderState {
    uint32_t lc; // literal context bits
    uint32_t lp; // literal position bits
    uint32_t pb; // position bits
    uint32_t* probs;
};

extern "C" {
extern uint32_t payload_remaining;    // bytes from payload_cursor to the image's end
extern const uint8_t* payload_cursor; // the next header byte; after the header, the stream
extern DecoderState decoder_state;
extern uint32_t kernel_size;      // unpacked, as the header states it
extern uint32_t kernel_load_addr; // where the kernel is unpacked and entered
}

#include "loader/payload.h"

#include <LzmaDec.h>

#include "loader/globals.h"
#include "startup/layout.h"

namespace {

uint32_t read_little_endian_word() {
    uint32_t word = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        word |= payload_get_byte() << shift;
    }
    return word;
}

} // namespace

[[gnu::noinline]] uint32_t payload_get_byte() {
    --payload_remaining;
    return *payload_cursor++;
}

HeaderResult payload_read_header() {
    payload_cursor = payload_start;
    payload_remaining = address_of(image_end) - address_of(payload_start);

    uint8_t block[LZMA_PROPS_SIZE];
    for (uint8_t& byte : block) {
        byte = static_cast<uint8_t>(payload_get_byte());
    }
    kernel_size = read_little_endian_word();
    read_little_endian_word();

    CLzmaProps properties;
    if (LzmaProps_Decode(&properties, block, sizeof block) != SZ_OK) {
        return HeaderResult::bad_properties;
    }
    decoder_state.pb = properties.pb;
    decoder_state.lp = properties.lp;
    decoder_state.lc = properties.lc;
    return HeaderResult::success;
}

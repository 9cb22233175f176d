// The payload is an LZMA-alone file. Its 13-byte header, little-endian:
//
//     0   properties: (pb * 5 + lp) * 9 + lc, below 225
//     1   dictionary size, not used: the unpacked kernel is its own dictionary
//     5   unpacked size, low half
//     9   unpacked size, high half, not used
#pragma once

#include <stdint.h>

enum class HeaderResult { success, bad_properties };

extern "C" {

// The byte at payload_cursor, which moves on. The caller knows that there is one.
uint32_t payload_get_byte();

// Sets kernel_size and, on success, lc, lp and pb. Leaves payload_cursor and payload_remaining
// on the compressed stream.
HeaderResult payload_read_header();
}

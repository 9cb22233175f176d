#pragma once

#include "image/bytes.h"

// The segment's alignment, and its offset in the file.
constexpr uint32_t segment_alignment = 0x1000;

// The ELF file that the board's boot loader is given: `image` as its one segment, placed and
// entered at `load_address`.
Bytes build_container(ByteView image, uint32_t load_address);

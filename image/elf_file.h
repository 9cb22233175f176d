#pragma once

#include <map>
#include <string>

#include "image/bytes.h"

// What the build step and the board need of a 32-bit big-endian MIPS executable with one
// loadable segment.
struct ElfFile {
    uint32_t entry = 0;
    uint32_t segment_address = 0;
    Bytes segment;
    std::map<std::string, uint32_t> symbols;

    explicit ElfFile(ByteView file);

    uint32_t symbol(const std::string& name) const;
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline uint32_t read_big_endian(ByteView field) {
    uint32_t value = 0;
    for (const uint8_t byte : field) {
        value = value << 8 | byte;
    }
    return value;
}

inline void append_big_endian(Bytes& out, uint32_t value, size_t width = sizeof(uint32_t)) {
    while (width-- > 0) {
        out.push_back(static_cast<uint8_t>(value >> (8 * width)));
    }
}

constexpr uint64_t round_up(uint64_t value, uint64_t step) {
    return (value + step - 1) / step * step;
}

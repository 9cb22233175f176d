// The two windows of a MIPS32 processor onto the first 512 MiB of physical addresses.
#pragma once

#include <cstdint>

constexpr uint32_t kseg0 = 0x80000000; // cached
constexpr uint32_t kseg1 = 0xA0000000; // uncached
constexpr uint32_t kseg_size = 0x20000000;

constexpr bool in_window(uint32_t window, uint64_t address) {
    return address >= window && address - window < kseg_size;
}

constexpr uint32_t physical(uint32_t address) {
    return address % kseg_size;
}

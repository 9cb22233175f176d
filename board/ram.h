#pragma once

#include <cstdint>
#include <span>

// The board's RAM, full of junk from the start. The junk is the same in every run, and no byte
// of it is 0.
class Ram {
public:
    explicit Ram(uint32_t size);
    ~Ram();
    Ram(const Ram&) = delete;
    Ram& operator=(const Ram&) = delete;

    uint32_t size() const { return size_; }
    uint8_t* data() const { return data_; }

    // The bytes from a KSEG0 or KSEG1 address on. Throws if they are not all in RAM.
    std::span<uint8_t> at(uint32_t address, size_t size) const;

private:
    uint32_t size_;
    uint8_t* data_ = nullptr;
};

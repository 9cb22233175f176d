// Tests power up thousands of boards and touch little of each one's RAM. So RAM is one block of
// junk, mapped over and over copy-on-write, and a page costs nothing until it is used.
#include "board/ram.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "image/bytes.h"
#include "image/segments.h"
#include "image/text.h"

namespace {

constexpr uint32_t block_size = 1 << 20;

int make_junk_file() {
    Bytes junk(block_size);
    std::minstd_rand random;
    std::ranges::generate(junk, [&] { return 1 + random() % UINT8_MAX; });
    const int file = memfd_create("junk", MFD_CLOEXEC);
    if (file < 0 || write(file, junk.data(), junk.size()) != block_size) {
        fail("no memory for the board's RAM");
    }
    return file;
}

} // namespace

Ram::Ram(uint32_t size) : size_(size) {
    static const int junk_file = make_junk_file();

    void* const space = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (space == MAP_FAILED) {
        fail("no memory for the board's RAM");
    }
    data_ = static_cast<uint8_t*>(space);
    for (uint32_t offset = 0; offset < size; offset += block_size) {
        if (mmap(data_ + offset, std::min(block_size, size - offset), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_FIXED, junk_file, 0) == MAP_FAILED) {
            munmap(data_, size_);
            fail("no memory for the board's RAM");
        }
    }
}

Ram::~Ram() {
    munmap(data_, size_);
}

std::span<uint8_t> Ram::at(uint32_t address, size_t size) const {
    if (physical(address) + size > size_) {
        fail(size, " bytes at ", hex(address), " lie outside the board's ", size_, " bytes of RAM");
    }
    return {data_ + physical(address), size};
}

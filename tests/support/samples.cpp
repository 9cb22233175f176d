/*
 * Builds test inputs: generated bytes that repeat from run to run because the size seeds the
 * generator, a payload packed by the xz tool, and altered copies of payloads. The altering
 * functions take their payload by value and return the changed copy.
 */
#include "tests/support/samples.h"

#include <algorithm>
#include <random>

#include "image/files.h"
#include "image/text.h"
#include "tests/support/process.h"

Bytes sample_kernel(size_t size) {
    std::mt19937 random(size);
    Bytes kernel;
    size_t distance = 1;
    while (kernel.size() < size) {
        for (size_t literals = 1 + random() % 4; literals > 0; --literals) {
            kernel.push_back(static_cast<uint8_t>(random()));
        }
        if (random() % 2 == 0) {
            // At least one literal was just added, so the modulus is never zero. Otherwise the
            // last distance is used again.
            distance = 1 + random() % kernel.size();
        }
        for (size_t length = random() % 24; length > 0; --length) {
            // Going byte by byte lets the length exceed the distance: distance 1 repeats the last
            // byte.
            kernel.push_back(kernel[kernel.size() - distance]);
        }
    }
    kernel.resize(size);
    return kernel;
}

Bytes noise(size_t size) {
    Bytes bytes(size);
    std::ranges::generate(bytes, std::mt19937(size));
    return bytes;
}

Bytes bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

Bytes xz_payload(ByteView kernel, const std::string& options) {
    const Scratch scratch;
    const Finished xz =
        run({"xz", "--format=lzma", "--lzma1=" + options, scratch.put("k", kernel)});
    if (xz.status != 0) {
        fail(xz.output);
    }
    return read_file(scratch / "k.lzma");
}

Bytes with_size(Bytes payload, uint64_t size) {
    // Little-endian, in bytes 5 to 12: 300 becomes 44, 1 and six zeros.
    for (size_t offset = 5; offset < header_size; ++offset, size >>= 8) {
        payload.at(offset) = static_cast<uint8_t>(size);
    }
    return payload;
}

Bytes with_bytes(Bytes payload, size_t offset, const Bytes& replacement) {
    for (const uint8_t byte : replacement) {
        payload.at(offset++) = byte;
    }
    return payload;
}

Bytes first_bytes(Bytes payload, size_t length) {
    payload.resize(length);
    return payload;
}

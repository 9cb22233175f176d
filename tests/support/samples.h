// Kernels and payloads for the tests.
#pragma once

#include <string>

#include "image/bytes.h"

constexpr size_t header_size = 13;

// Noise mixed with repeats from near and far, so that it takes every kind of LZMA symbol.
Bytes sample_kernel(size_t size);

// Does not compress.
Bytes noise(size_t size);

Bytes bytes_of(const std::string& text);

// From an encoder that is not ours. It writes an end marker, and all ones for the size.
Bytes xz_payload(ByteView kernel, const std::string& options = "preset=6");

// Copies with one thing changed.
Bytes with_size(Bytes payload, uint64_t size);
Bytes with_bytes(Bytes payload, size_t offset, const Bytes& replacement);
Bytes first_bytes(Bytes payload, size_t length);

// From a kernel to a payload: an LZMA-alone file that the loader is known to unpack.
#pragma once

#include <functional>
#include <string>

#include "image/bytes.h"
#include "image/settings.h"

struct PayloadHeader {
    uint32_t lc = 0;
    uint32_t lp = 0;
    uint32_t pb = 0;
    uint64_t kernel_size = 0;
};

// Told how many bytes of the kernel are compressed so far.
using Progress = std::function<void(uint64_t done)>;

// lc 1, lp 2, pb 2, an 8 MiB dictionary, the exact size in the header and no end marker.
Bytes compress(ByteView kernel, const Progress& progress = {});

// These refuse what would not boot. `name` is the file's, for the message.
PayloadHeader read_header(const std::string& name, ByteView payload);
void check_kernel(const std::string& name, ByteView kernel, const Settings& settings);
void check_payload(const std::string& name, ByteView payload, const Settings& settings);

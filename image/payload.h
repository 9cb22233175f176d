// From a kernel to a payload: an LZMA-alone file that the loader is known to unpack.
#pragma once

#include <functional>
#include <string>

#include "image/bytes.h"
#include "image/settings.h"

// The defaults suit MIPS code, which repeats in words of four bytes.
struct Properties {
    uint32_t lc = 1;
    uint32_t lp = 2;
    uint32_t pb = 2;
};

struct PayloadHeader : Properties {
    uint64_t kernel_size = 0;
};

// Told how many bytes of the kernel are compressed so far.
using Progress = std::function<void(uint64_t done)>;

// With an 8 MiB dictionary, the exact size in the header and no end marker.
Bytes compress(ByteView kernel, const Properties& properties = {}, const Progress& progress = {});

// These refuse what would not boot. `name` is the file's, for the message.
PayloadHeader read_header(const std::string& name, ByteView payload);
void check_kernel(const std::string& name, ByteView kernel, const Settings& settings);
void check_payload(const std::string& name, ByteView payload, const Settings& settings);

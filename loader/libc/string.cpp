#include "loader/libc/string.h"

// Byte by byte is enough: the decoder copies under 20 bytes, once, when its input runs out.
void* memcpy(void* destination, const void* source, size_t size) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    for (size_t i = 0; i < size; ++i) {
        to[i] = from[i];
    }
    return destination;
}

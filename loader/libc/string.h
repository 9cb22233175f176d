// All that the LZMA SDK and the compiler need of a C library. The cross toolchain's own has no
// soft-float headers.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* memcpy(void* destination, const void* source, size_t size);

#ifdef __cplusplus
}
#endif

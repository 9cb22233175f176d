#pragma once

enum class DecodeResult { success, data_error };

// Unpacks the stream that payload_read_header found to kernel_load_addr. Whatever the stream
// holds, at most kernel_size bytes are written there, and none at or above the link address.
extern "C" DecodeResult kernel_decompress();

// The serial console: polled, transmit only, on the port as the board's boot loader set it up.
#pragma once

#include <stdint.h>

extern "C" {

// Sends one character and returns once it has left the holding register. There is no time-out.
void uart_putc(int32_t character);

// Sends `length` bytes, with a CR behind every LF. A buffer of one NUL alone, with which the
// format engine closes every format, is dropped. `context` is not used.
void console_write(uint32_t context, const char* text, int32_t length);
}

#include "console/uart.h"

// The UART_BASE setting, which the link supplies.
extern "C" volatile uint32_t uart_registers[];

namespace {

// Byte offsets of the 16550-style registers, each a 32-bit word.
enum class Register : uint32_t { thr = 0x00, lsr = 0x14 };

constexpr uint32_t lsr_thre = 0x20; // transmit holding register empty

volatile uint32_t& uart(Register offset) {
    return uart_registers[static_cast<uint32_t>(offset) / sizeof(uint32_t)];
}

void wait_for_thre() {
    while ((uart(Register::lsr) & lsr_thre) == 0) {
    }
}

} // namespace

[[gnu::noinline]] void uart_putc(int32_t character) {
    wait_for_thre();
    uart(Register::thr) = static_cast<uint32_t>(character);
    wait_for_thre();
}

void console_write(uint32_t /*context*/, const char* text, int32_t length) {
    if (length == 1 && text[0] == '\0') {
        return;
    }
    for (int32_t i = 0; i < length; ++i) {
        uart_putc(static_cast<int8_t>(text[i]));
        if (text[i] == '\n') {
            uart_putc('\r');
        }
    }
}

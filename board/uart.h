#pragma once

#include <cstdint>
#include <utility>

// The transmitting half of a 16550-style UART.
class Uart {
public:
    static constexpr uint32_t thr = 0x00;
    static constexpr uint32_t lsr = 0x14;
    static constexpr uint32_t block_size = 0x20;

    static constexpr uint32_t lsr_thre = 0x20; // holding register empty
    static constexpr uint32_t lsr_temt = 0x40; // transmitter empty

    struct Behaviour {
        uint32_t busy_polls = 2; // after each character, and after the boot loader's last one
        uint32_t lsr_when_busy = 0;
        uint32_t lsr_when_ready = lsr_thre | lsr_temt;
    };

    explicit Uart(const Behaviour& behaviour)
        : behaviour_(behaviour), polls_left_(behaviour.busy_polls) {}

    uint32_t poll() {
        if (polls_left_ == 0) {
            return behaviour_.lsr_when_ready;
        }
        --polls_left_;
        return behaviour_.lsr_when_busy;
    }

    // False if the UART is still busy, so that a character is lost.
    bool transmit() { return std::exchange(polls_left_, behaviour_.busy_polls) == 0; }

private:
    Behaviour behaviour_;
    uint32_t polls_left_;
};

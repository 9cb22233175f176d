#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <memory>

// General registers by number, named where the board or its users need them.
enum Register : uint32_t { v0 = 2, a0 = 4, a1, a2, a3, k0 = 26, sp = 29, ra = 31 };
constexpr uint32_t register_count = 32;

// A big-endian 24Kc, by courtesy of Unicorn.
class Processor {
public:
    Processor();

    uc_engine* engine() const { return engine_.get(); }

    uint32_t get(uint32_t number) const;
    void set(uint32_t number, uint32_t value);
    uint32_t pc() const;

    // Throws unless a call to Unicorn went well.
    static void check(uc_err error);

private:
    std::unique_ptr<uc_engine, decltype(&uc_close)> engine_{nullptr, uc_close};
};

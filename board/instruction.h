#pragma once

#include <cstdint>

// Recognises the few MIPS32 instructions that the board keeps a record of. Running them is the
// emulator's business.
struct Instruction {
    uint32_t word;

    static constexpr uint32_t ehb = 0x000000C0;
    static constexpr uint32_t hit_invalidate_i = 0x10;
    static constexpr uint32_t hit_writeback_inv_d = 0x15;

    static constexpr uint32_t mtc0(uint32_t from, uint32_t to) {
        return 0x40800000 | from << 16 | to << 11;
    }

    uint32_t rs() const { return word >> 21 & 31; }
    uint32_t rt() const { return word >> 16 & 31; }
    uint32_t rd() const { return word >> 11 & 31; }
    uint32_t select() const { return word & 7; }
    int32_t immediate() const { return static_cast<int16_t>(word); }

    bool is_mtc0() const { return (word & 0xFFE007F8) == mtc0(0, 0); }
    bool is_mfc0_ebase() const { return (word & 0xFFE0FFFF) == 0x40007801; }
    bool is_ehb() const { return word == ehb; }
    bool is_sync() const { return (word & 0xFFFFF83F) == 0x0000000F; }
    bool is_cache() const { return word >> 26 == 0x2F; }
    bool is_addiu_sp_sp() const { return word >> 16 == 0x27BD; }

    // An unconditional "b" or "j" to its own address.
    bool spins_at(uint32_t address) const {
        return word == 0x1000FFFF || word == (0x08000000 | (address & 0x0FFFFFFF) >> 2);
    }
};

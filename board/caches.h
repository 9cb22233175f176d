#pragma once

#include <cstdint>
#include <vector>

// The emulated processor has no caches, so code with no cache maintenance at all would run on it.
// These books say what the worst real caches would hold: ones that never evict a line.
// Addresses are physical, and in RAM.
class CacheBooks {
public:
    static constexpr uint32_t line_size = 32;

    explicit CacheBooks(uint32_t ram_size) : lines_(ram_size / line_size) {}

    void store(uint32_t address, bool cached) {
        Line& line = lines_[address / line_size];
        line.dirty |= cached;
        line.stale |= line.fetched;
    }

    void fetch(uint32_t address) { lines_[address / line_size].fetched = true; }

    void write_back(uint32_t address) { lines_[address / line_size].dirty = false; }

    void invalidate_instructions(uint32_t address) {
        Line& line = lines_[address / line_size];
        line.fetched = false;
        line.stale = false;
    }

    // Why a fetch from this line could yield old bytes, or null if it could not.
    const char* hazard(uint32_t address) const {
        const Line& line = lines_[address / line_size];
        if (line.dirty) {
            return "dirty in the data cache";
        }
        return line.stale ? "stale in the instruction cache" : nullptr;
    }

private:
    struct Line {
        bool dirty : 1;   // written, and not yet written back
        bool fetched : 1; // in the instruction cache
        bool stale : 1;   // written since it was fetched
    };

    std::vector<Line> lines_;
};

// An emulated stand-in for an AR7XXX/AR9XXX board and its first-stage boot loader. It is harsher
// than the real thing: whatever could go wrong there by chance is a fault here.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/caches.h"
#include "board/instruction.h"
#include "board/processor.h"
#include "board/ram.h"
#include "board/ranges.h"
#include "board/uart.h"
#include "image/elf_file.h"

// The SoC's window for RAM. A smaller RAM repeats across it.
constexpr uint32_t ram_window = 256 << 20;

struct BoardOptions {
    uint32_t uart_base = 0;
    uint32_t ram_size = ram_window;
    Uart::Behaviour uart = {};
    // The bound on each run before the hand-off. By default, 500 for each byte of RAM.
    std::optional<uint64_t> instruction_limit = {};
    // Sees each character as it is sent.
    std::function<void(char)> on_console = {};
};

enum class Ending {
    handed_off, // at the kernel's first instruction, with the caches in order
    arrived,    // at the address asked for, or back from a call
    spinning,   // on a branch to itself
    stalled,    // the kernel has long printed nothing, or waits for an interrupt
    out_of_time,
    fault,
};

struct Outcome {
    Ending ending;
    std::string reason;
};

struct Event {
    enum Kind { cp0_write, ehb, sync, cache, uart_poll, uart_store };

    Kind kind;
    uint32_t which = 0; // cp0_write: register * 8 + select; cache: the operation
    uint32_t value = 0; // the word written or read; cache: the address

    bool operator==(const Event&) const = default;
};

// What the processor did before the hand-off.
struct Trace {
    uint64_t instructions = 0;
    std::vector<Event> events;
    RangeSet read; // RAM only, by the addresses that the code used
    RangeSet written;
    uint32_t lowest_frame = UINT32_MAX; // the lowest that "addiu sp, sp" took the stack pointer
    Instruction last_jump{};            // the one before the latest, which fills its delay slot
};

class Board {
public:
    explicit Board(BoardOptions options);
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // The first-stage boot loader's work. The kernel is expected at the container's entry point,
    // even if the segment is put at another address.
    void load(const ElfFile& container, std::optional<uint32_t> address = {});
    void set_command_line(const std::string& arguments);
    void set_cp0(uint32_t number, uint32_t value);

    // Runs on to the hand-off, or to `breakpoint`.
    Outcome run(std::optional<uint32_t> breakpoint = {});
    // Runs on from the hand-off.
    Outcome run_kernel();
    // Calls an o32 function, on the current stack. Its result is in v0.
    Outcome call(uint32_t function, const std::vector<uint32_t>& arguments);

    Processor& processor() { return processor_; }
    Bytes read(uint32_t address, size_t size) const;
    uint32_t read_word(uint32_t address) const;
    void write(uint32_t address, ByteView data);

    const std::string& console() const { return console_; }
    const Trace& trace() const { return trace_; }
    void clear_records();

private:
    void map_memory();
    void add_hooks();
    uint32_t place_argv(const std::vector<std::string>& words);
    Outcome resume(uint64_t limit);
    void stop(Ending ending, const std::string& reason);
    void fault(const std::string& what);

    void on_instruction(uint32_t address);
    void on_loader_instruction(Instruction instruction);
    void on_kernel_instruction(Instruction instruction);
    void on_cache_operation(Instruction instruction);
    void on_hand_off();
    void on_ram_access(uint32_t address, uint32_t size, bool is_store);
    uint32_t on_bus_access(uint32_t address, uint32_t size, std::optional<uint32_t> stored);
    uint32_t on_uart_access(uint32_t offset, uint32_t size, std::optional<uint32_t> stored);

    void record(const Event& event);
    bool is_ram(uint32_t address) const;
    bool is_uart(uint32_t address) const;
    Instruction instruction_at(uint32_t address) const;

    // A stretch of physical addresses that Unicorn hands to on_bus_access.
    struct BusWindow {
        Board* board;
        uint32_t base;
    };

    BoardOptions options_;
    Ram ram_;
    CacheBooks caches_;
    Uart uart_;
    std::array<BusWindow, 2> bus_windows_{};
    Processor processor_;

    uint32_t kernel_entry_ = 0;
    bool entered_ = false;
    bool kernel_started_ = false;

    uint32_t pc_ = 0;
    Instruction latest_{};
    std::optional<uint32_t> breakpoint_;
    uint64_t instructions_left_ = 0;
    uint64_t quiet_instructions_ = 0;
    std::optional<Outcome> outcome_;

    std::string console_;
    Trace trace_;
};

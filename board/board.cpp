/*
 * Runs a boot loader in Unicorn, and then the kernel that it starts. load() comes first, since it
 * sets the starting point and the kernel's entry, which set_command_line() needs. run() goes as
 * far as the hand-off or a breakpoint and run_kernel() goes on from there, both through resume().
 * Hooks see each instruction before it runs, and each data access; they keep pc_, the trace and
 * the cache books up to date. A run ends once outcome_ is set, which also silences the instruction
 * and RAM hooks until the next resume().
 */
#include "board/board.h"

#include <endian.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "image/segments.h"
#include "image/text.h"

namespace {

// Unicorn maps memory in whole pages of 4 KiB, so the RAM's size and the edges of the bus windows
// are rounded to this.
constexpr uint32_t page_size = 0x1000;
constexpr uint32_t word_size = 4;
constexpr uint32_t junk_word = 0xDEADBE00;

// The SoC's registers. Linux needs two of them to find its console and its clocks.
constexpr Range soc_registers{0x18000000, 0x1C000000};
constexpr uint32_t pll_register = 0x18050000;
constexpr uint32_t pll_setting = 0x1030;
constexpr uint32_t revision_register = 0x18060090;
constexpr uint32_t revision_ar9132 = 0xB4;

constexpr uint32_t ebase_processor_number = 0x3FF;

// Where a call returns to. Nothing runs there: the emulator stops on reaching it.
constexpr uint32_t return_address = kseg1 + 0x100;

constexpr uint64_t loader_instructions_per_byte = 500;
constexpr uint64_t kernel_instruction_limit = 2'000'000'000;
constexpr uint64_t kernel_silence_limit = 200'000'000;
constexpr size_t kernel_console_limit = 64 << 10;

} // namespace

// options_ is declared before ram_, and ram_ before caches_, so each can be built from what
// precedes it.
Board::Board(BoardOptions options)
    : options_(std::move(options)), ram_(round_up(options_.ram_size, page_size)),
      caches_(ram_.size()), uart_(options_.uart) {
    // This tests for absence, so an explicit limit of 0 stays 0.
    if (!options_.instruction_limit) {
        options_.instruction_limit = loader_instructions_per_byte * ram_.size();
    }
    map_memory();
    add_hooks();
    // Register 0 is wired to zero. The others start with a recognisable value, register 4 with
    // 0xDEADBE04, so that one used before it is set is easy to spot.
    for (uint32_t number = 1; number < register_count; ++number) {
        processor_.set(number, junk_word + number);
    }
}

// RAM from physical address 0, and the bus for the rest. A UART set inside RAM takes its pages.
void Board::map_memory() {
    // Unicorn works on the memory of ram_ itself, so read() and write() see what the emulated code
    // sees. That memory must outlive the engine, and does: processor_ is declared after ram_, so
    // it is destroyed first.
    const auto map_ram = [&](uint32_t begin, uint32_t end) {
        if (begin < end) {
            Processor::check(uc_mem_map_ptr(processor_.engine(), begin, end - begin, UC_PROT_ALL,
                                            ram_.data() + begin));
        }
    };
    // Unicorn keeps the pointer to the window and passes it back with an offset from the window's
    // start. So the window must stay where it is, and its base is added to get the physical
    // address again.
    const auto map_bus = [&](BusWindow& window, uint32_t begin, uint32_t end) {
        const auto load = [](uc_engine*, uint64_t offset, unsigned size, void* user) -> uint64_t {
            const auto& [board, base] = *static_cast<BusWindow*>(user);
            return board->on_bus_access(base + offset, size, std::nullopt);
        };
        const auto store = [](uc_engine*, uint64_t offset, unsigned size, uint64_t value,
                              void* user) {
            const auto& [board, base] = *static_cast<BusWindow*>(user);
            board->on_bus_access(base + offset, size, value);
        };
        window = {this, begin};
        if (begin < end) {
            Processor::check(uc_mmio_map(processor_.engine(), begin, end - begin, load, &window,
                                         store, &window));
        }
    };

    // With 0x8000 bytes of RAM and a UART at 0x2010, the hole is 0x2000 to 0x3000, with RAM on
    // both sides. With a UART above RAM, hole and hole_end both equal the RAM's size, so the first
    // window and the second stretch of RAM are empty and skipped.
    const uint32_t uart = physical(options_.uart_base);
    const uint32_t hole = std::min(ram_.size(), uart / page_size * page_size);
    const uint32_t hole_end =
        std::min<uint32_t>(ram_.size(), round_up(uart + Uart::block_size, page_size));
    map_ram(0, hole);
    map_bus(bus_windows_[0], hole, hole_end);
    map_ram(hole_end, ram_.size());
    map_bus(bus_windows_[1], ram_.size(), kseg_size);
}

void Board::add_hooks() {
    // The callbacks capture nothing, since Unicorn takes plain function pointers. The board comes
    // back to them as the last argument.
    const uc_cb_hookcode_t code = [](uc_engine*, uint64_t address, uint32_t, void* board) {
        static_cast<Board*>(board)->on_instruction(address);
    };
    const uc_cb_hookmem_t memory = [](uc_engine*, uc_mem_type type, uint64_t address, int size,
                                      int64_t, void* board) {
        static_cast<Board*>(board)->on_ram_access(address, size, type == UC_MEM_WRITE);
    };
    const auto add = [&](int types, auto callback) {
        uc_hook hook = 0; // a range from 1 to 0 means every address
        Processor::check(uc_hook_add(processor_.engine(), &hook, types,
                                     reinterpret_cast<void*>(callback), this, 1, 0));
    };
    add(UC_HOOK_CODE, code);
    add(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, memory);
}

void Board::load(const ElfFile& container, std::optional<uint32_t> address) {
    const uint32_t start = address.value_or(container.segment_address);
    write(start, container.segment);
    // Execution follows the segment, while the hand-off stays at the linked entry. If a segment
    // for 0x80060000 with its entry at 0x80060100 is put at 0xA1000000, pc_ is 0xA1000100 and
    // kernel_entry_ is 0x80060100.
    pc_ = start + (container.entry - container.segment_address);
    kernel_entry_ = container.entry;
}

// argc in a0 and argv in a1, directly below the kernel; no environment in a2; the RAM's size in a3.
void Board::set_command_line(const std::string& arguments) {
    std::vector<std::string> words;
    std::istringstream line(arguments);
    for (std::string word; line >> word;) {
        words.push_back(word);
    }
    uint32_t argv = 0;
    // Blank arguments give an argc of 0 and a null argv. A single word gives an argc of 2, as the
    // name in front counts too.
    if (!words.empty()) {
        words.insert(words.begin(), "linux"); // the kernel skips argv[0]
        argv = place_argv(words);
    }
    processor_.set(a0, words.size());
    processor_.set(a1, argv);
    processor_.set(a2, 0);
    processor_.set(a3, ram_.size());
}

// A table of pointers that ends in a null one, and behind it the words. Returns its address.
uint32_t Board::place_argv(const std::vector<std::string>& words) {
    // For "linux" and "ab" the table takes 12 bytes and the strings 9, rounded up to 24 in all.
    // Below an entry at 0x80060000 that puts argv at 0x8005FFE8 and the words at 0x8005FFF4 and
    // 0x8005FFFA.
    const uint32_t table_size = word_size * (words.size() + 1);
    size_t size = table_size;
    for (const std::string& word : words) {
        size += word.size() + 1;
    }
    size = round_up(size, word_size);
    // Without this check the subtraction below could go past the start of RAM.
    if (size > physical(kernel_entry_)) {
        fail("BOOTARGS takes ", size, " bytes, but only ", physical(kernel_entry_),
             " lie below the load address; shorten it or raise LOAD_ADDR");
    }

    const uint32_t argv = kernel_entry_ - size;
    Bytes table;
    Bytes strings;
    for (const std::string& word : words) {
        append_big_endian(table, argv + table_size + strings.size());
        strings.insert(strings.end(), word.c_str(), word.c_str() + word.size() + 1);
    }
    append_big_endian(table, 0);
    write(argv, table);
    write(argv + table_size, strings);
    return argv;
}

// Unicorn cannot set most of these registers, so the processor does it, and no trace remains.
void Board::set_cp0(uint32_t number, uint32_t value) {
    // Each register has its own two-instruction slot below return_address: register 0 at 8 bytes
    // below, register 31 at 256. The value travels in k0, not in the code, so a slot gets the same
    // two words on each call.
    const uint32_t stub = return_address - word_size * (number + 1) * 2;
    Bytes code;
    append_big_endian(code, Instruction::mtc0(k0, number));
    append_big_endian(code, Instruction::ehb);

    const Bytes old_ram = read(stub, code.size());
    const uint32_t old_k0 = processor_.get(k0);
    write(stub, code);
    processor_.set(k0, value);
    outcome_ = Outcome{}; // the hooks rest while there is one
    Processor::check(uc_emu_start(processor_.engine(), stub, stub + code.size(), 0, 0));
    processor_.set(k0, old_k0);
    write(stub, old_ram);
}

Outcome Board::run(std::optional<uint32_t> breakpoint) {
    breakpoint_ = breakpoint;
    return resume(*options_.instruction_limit);
}

Outcome Board::run_kernel() {
    // The breakpoint of the last run() stays in force here.
    return resume(kernel_instruction_limit);
}

Outcome Board::call(uint32_t function, const std::vector<uint32_t>& arguments) {
    // The stack has a slot for every argument, and for four at least; those four go in registers.
    const uint32_t caller_sp = processor_.get(sp);
    Bytes slots;
    // The first four arguments go in a0 to a3, and their slots get junk, so a callee that reads a
    // slot it has not filled itself gets no argument from it. A fifth argument lands 16 bytes
    // above the callee's sp.
    for (uint32_t i = 0; i < arguments.size(); ++i) {
        if (a0 + i <= a3) {
            processor_.set(a0 + i, arguments[i]);
        }
        append_big_endian(slots, a0 + i <= a3 ? junk_word : arguments[i]);
    }
    // The extra byte makes room for the four slots even without arguments: 0 bytes of slots become
    // 16, and 24 become 32.
    const uint32_t callee_sp = caller_sp - round_up(slots.size() + 1, 4 * word_size);
    write(callee_sp, slots);
    processor_.set(sp, callee_sp);
    processor_.set(ra, return_address);

    pc_ = function;
    // The return address doubles as the breakpoint, which is how resume() tells a return from a
    // wild jump.
    Outcome outcome = run(return_address);
    processor_.set(sp, caller_sp);
    return outcome;
}

Outcome Board::resume(uint64_t limit) {
    outcome_.reset();
    instructions_left_ = limit;
    // pc_ is the instruction at which the last run stopped, before it ran, so nothing is skipped
    // or repeated. The zeros switch off Unicorn's own limits on time and count; on_instruction()
    // does the counting.
    const uc_err error = uc_emu_start(processor_.engine(), pc_, return_address, 0, 0);
    // If a hook has already stopped the run, stop() ignores the verdicts below. They matter only
    // when the emulator ended by itself, through an exception, a wait or the arrival at
    // return_address.
    if (error != UC_ERR_OK) {
        fault(text("the processor took an exception: ", uc_strerror(error)));
    } else if (processor_.pc() != return_address) {
        stop(Ending::stalled, "it waits for an interrupt, and this board has no timer");
    } else if (breakpoint_ == return_address) {
        stop(Ending::arrived, "it returned");
    } else {
        fault("a wild jump");
    }
    return *outcome_;
}

// The first reason to stop is the one that counts.
void Board::stop(Ending ending, const std::string& reason) {
    if (!outcome_) {
        outcome_ = {ending, reason};
        uc_emu_stop(processor_.engine());
    }
}

// pc_ is the instruction last seen by on_instruction(), so a bad data access is reported with the
// address of the code that made it.
void Board::fault(const std::string& what) {
    stop(Ending::fault, text("at ", hex(pc_), ", ", what));
}

void Board::on_instruction(uint32_t address) {
    if (outcome_) {
        return;
    }
    // entered_ keeps a loader whose own first instruction lies at the kernel's entry from counting
    // as the hand-off. This must come before pc_ is updated, since on_hand_off() needs the address
    // that the jump came from.
    if (address == kernel_entry_ && entered_ && !kernel_started_) {
        on_hand_off();
    }
    pc_ = address;
    entered_ = true;

    // The hand-off has just stopped the run. pc_ already points to the kernel, so run_kernel()
    // starts there.
    if (outcome_) {
        return;
    }
    if (address == breakpoint_) {
        stop(Ending::arrived, text("it reached ", hex(address)));
    } else if (instructions_left_-- == 0) {
        // The count is tested before it drops, so a limit of 3 lets three instructions run and
        // stops before the fourth.
        stop(Ending::out_of_time, text("it ran out of time at ", hex(address)));
    } else if (!is_ram(address)) {
        // This has to precede instruction_at(), which reads RAM without a bounds check.
        fault("code runs outside RAM");
    } else if (const Instruction instruction = instruction_at(address);
               instruction.spins_at(address)) {
        stop(Ending::spinning, text("it spins at ", hex(address)));
    } else if (kernel_started_) {
        on_kernel_instruction(instruction);
    } else {
        on_loader_instruction(instruction);
    }
}

void Board::on_kernel_instruction(Instruction instruction) {
    // Unicorn's EBase says processor 0x3FF, which Linux warns of. Those bits cannot be written, so
    // they are cleared in the register that has just received them.
    if (const Instruction previous = std::exchange(latest_, instruction);
        previous.is_mfc0_ebase()) {
        // The hook comes before each instruction, so the register is corrected one instruction
        // after the mfc0, when it has its value: 0x800003FF becomes 0x80000000.
        processor_.set(previous.rt(), processor_.get(previous.rt()) & ~ebase_processor_number);
    }

    // on_uart_access() sets the count back to 0 with each character sent.
    if (++quiet_instructions_ > kernel_silence_limit) {
        stop(Ending::stalled,
             text("it printed nothing for ", kernel_silence_limit,
                  " instructions; this board has no timer, so Linux gets no further"));
    } else if (console_.size() >= kernel_console_limit) {
        stop(Ending::out_of_time, text("it goes on printing after ", console_.size(), " bytes"));
    }
}

void Board::on_loader_instruction(Instruction instruction) {
    // Code that runs through KSEG1 is checked as well, although only fetches through KSEG0 are
    // entered in the books.
    if (const char* hazard = caches_.hazard(physical(pc_))) {
        fault(text("code runs from a line that is ", hazard));
        return;
    }
    if (in_window(kseg0, pc_)) {
        caches_.fetch(physical(pc_));
    }

    ++trace_.instructions;
    // latest_ still holds the previous instruction here. At the hand-off it holds the one in the
    // delay slot, and last_jump the jump itself.
    trace_.last_jump = std::exchange(latest_, instruction);
    if (instruction.is_cache()) {
        on_cache_operation(instruction);
    } else if (instruction.is_mtc0()) {
        record({Event::cp0_write, instruction.rd() * 8 + instruction.select(),
                processor_.get(instruction.rt())});
    } else if (instruction.is_ehb()) {
        record({Event::ehb});
    } else if (instruction.is_sync()) {
        record({Event::sync});
    } else if (instruction.is_addiu_sp_sp()) {
        // The addiu has not run yet, so its immediate is added here: with sp at 0x80010000 and
        // -32, the frame is at 0x8000FFE0.
        trace_.lowest_frame =
            std::min(trace_.lowest_frame, processor_.get(sp) + instruction.immediate());
    }
}

void Board::on_cache_operation(Instruction instruction) {
    // In a cache instruction the rt field holds the operation, not a register.
    const uint32_t operation = instruction.rt();
    const uint32_t address = processor_.get(instruction.rs()) + instruction.immediate();
    // Recorded before the checks, so an operation that faults is in the trace too. Operations
    // other than the two below are recorded but leave the books as they are.
    record({Event::cache, operation, address});
    if (!in_window(kseg0, address) || !is_ram(address)) {
        fault(text("a cache operation on ", hex(address), ", which is not cached RAM"));
    } else if (operation == Instruction::hit_writeback_inv_d) {
        caches_.write_back(physical(address));
    } else if (operation == Instruction::hit_invalidate_i) {
        caches_.invalidate_instructions(physical(address));
    }
}

// The board cannot know the kernel's size, so it takes all from the entry point up to the code
// that jumps there for the kernel. Once that runs, the caches are its own business.
void Board::on_hand_off() {
    // The entry's own line is checked even if the jump comes from below it. With the entry at
    // 0x80060000 and the jump's delay slot at 0x80060050, three lines are checked. A jump from
    // KSEG1 lies above all of KSEG0, so the check then goes on until is_ram() ends it.
    for (uint32_t line = kernel_entry_; line < std::max(pc_, kernel_entry_ + 1) && is_ram(line);
         line += CacheBooks::line_size) {
        if (const char* hazard = caches_.hazard(physical(line))) {
            fault(text("the kernel is entered while its line ", hex(line), " is ", hazard));
            return;
        }
    }
    kernel_started_ = true;
    stop(Ending::handed_off, text("it started the kernel at ", hex(kernel_entry_)));
}

void Board::on_ram_access(uint32_t address, uint32_t size, bool is_store) {
    if (kernel_started_ || outcome_) {
        return;
    }
    if (is_uart(physical(address)) && !in_window(kseg1, address)) {
        fault(text("the UART is reached at ", hex(address), ", not through KSEG1"));
    } else if (is_ram(address)) {
        (is_store ? trace_.written : trace_.read).add({address, address + size});
        if (is_store) {
            // A store through KSEG1 makes no line dirty, but it does make a fetched one stale, so
            // it is entered too.
            caches_.store(physical(address), in_window(kseg0, address));
        }
    }
}

// Before the hand-off only RAM and the UART may be touched. The kernel gets a little more.
uint32_t Board::on_bus_access(uint32_t address, uint32_t size, std::optional<uint32_t> stored) {
    if (is_uart(address)) {
        return on_uart_access(address - physical(options_.uart_base), size, stored);
    }
    // Before the hand-off, this serves the RAM that shares a page with the UART. Afterwards a
    // smaller RAM repeats: with 64 MiB, 0x04000010 reaches byte 0x10.
    if (address < (kernel_started_ ? ram_window : ram_.size())) {
        const std::span<uint8_t> bytes = ram_.at(address % ram_.size(), size);
        for (uint32_t i = 0; stored && i < size; ++i) {
            // The highest byte goes first: a 16-bit store of 0x1234 writes 0x12, then 0x34.
            bytes[i] = static_cast<uint8_t>(*stored >> (8 * (size - 1 - i)));
        }
        return read_big_endian(bytes);
    }
    if (!kernel_started_ || address < soc_registers.begin || address >= soc_registers.end) {
        fault(text("an access to physical ", hex(address), ", which is neither RAM nor the UART"));
    } else if (address == revision_register) {
        return revision_ar9132;
    } else if (address == pll_register) {
        return pll_setting;
    }
    // The SoC's other registers read as 0, and stores to any of them are dropped.
    return 0;
}

uint32_t Board::on_uart_access(uint32_t offset, uint32_t size, std::optional<uint32_t> stored) {
    if (size != word_size) {
        fault(text("a ", 8 * size, "-bit access to the UART, which takes 32-bit ones only"));
    } else if (offset == Uart::lsr && !stored) {
        // Each load uses up one busy poll. With busy_polls at 2, the third load after a character
        // is the first to find the UART ready.
        const uint32_t status = uart_.poll();
        record({Event::uart_poll, 0, status});
        return status;
    } else if (offset == Uart::thr && stored) {
        record({Event::uart_store, 0, *stored});
        if (!uart_.transmit()) {
            fault("a store to the UART while it is busy");
            return 0;
        }
        quiet_instructions_ = 0;
        // Only the low byte is sent, so a stored 0x141 prints "A".
        console_ += static_cast<char>(*stored);
        if (options_.on_console) {
            options_.on_console(console_.back());
        }
    } else if (!kernel_started_) {
        // The kernel may touch the other registers: its stores do nothing and its loads give 0.
        fault(text(stored ? "a store to" : "a load from", " the UART's register ", hex(offset, 2)));
    }
    return 0;
}

void Board::record(const Event& event) {
    if (!kernel_started_) {
        trace_.events.push_back(event);
    }
}

void Board::clear_records() {
    // Only the records go. The cache books, the UART and the registers keep their state, so the
    // next run continues on the same board.
    trace_ = {};
    console_.clear();
}

bool Board::is_ram(uint32_t address) const {
    return (in_window(kseg0, address) || in_window(kseg1, address)) &&
           physical(address) < ram_.size() && !is_uart(physical(address));
}

bool Board::is_uart(uint32_t address) const {
    // Below the UART's base the unsigned subtraction wraps to a huge value, so one comparison
    // covers both bounds. The address must be physical.
    return address - physical(options_.uart_base) < Uart::block_size;
}

Instruction Board::instruction_at(uint32_t address) const {
    uint32_t word = 0;
    std::memcpy(&word, ram_.data() + physical(address) / word_size * word_size, word_size);
    return {be32toh(word)};
}

Bytes Board::read(uint32_t address, size_t size) const {
    const std::span<uint8_t> bytes = ram_.at(address, size);
    return {bytes.begin(), bytes.end()};
}

uint32_t Board::read_word(uint32_t address) const {
    return read_big_endian(ram_.at(address, word_size));
}

void Board::write(uint32_t address, ByteView data) {
    // This bypasses the hooks, so it leaves no trace and makes no cache line dirty or stale.
    std::ranges::copy(data, ram_.at(address, data.size()).begin());
}

// The shipped MIPS code on the emulated board.
#pragma once

#include <array>
#include <ostream>

#include "board/board.h"
#include "tests/support/process.h"

// The default settings, as users know them.
constexpr uint32_t load_address = 0x80060000;
constexpr uint32_t link_address = 0x81800000;
constexpr uint32_t uart_base = 0xB8020000;
constexpr uint32_t largest_kernel = 24'772'608;

// The console's bytes on the wire.
inline const std::string banner =
    "\n\r\n\rTarnvik kernel loader for AR7XXX/AR9XXX\n\rMade by the Tarnvik project\n\r";
inline const std::string started_text =
    banner + "Decompressing kernel... done!\n\rStarting kernel at 80060000...\n\r\n\r";
inline const std::string bad_properties_text =
    banner + "Incorrect LZMA stream properties!\n\r\n\rSystem halted!\n\r";
inline const std::string data_error_text =
    banner + "Decompressing kernel... failed, data error!\n\r\n\rSystem halted!\n\r";

// What image/link.sh needs, with the default settings.
void write_link_inputs(const Scratch& scratch, ByteView payload);

struct Image {
    ElfFile container;
    ElfFile debug;
    uint32_t payload_size;

    // Linked around any payload, with the default settings and none of the build's checks.
    static Image link(ByteView payload);
    // As `make image` left it.
    static Image read(const std::string& folder);

    ByteView payload() const { return ByteView(container.segment).last(payload_size); }

    // Puts in another payload of the same length, as damage in flash would.
    Image with_payload(ByteView payload) const;

    // Worked out from the file's length, not taken from the link's own symbols.
    uint32_t end() const { return link_address + container.segment.size(); }
    uint32_t payload_start() const { return end() - payload_size; }
    uint32_t globals() const { return round_up(end(), 32); }
    uint32_t stack_bottom() const { return globals() + 32; }
    uint32_t stack_top() const { return stack_bottom() + 0x2000; }
    uint32_t initial_sp() const { return stack_top() - 16; }
};

// A small image, for tests that do not care which. Its kernel is sample_kernel(1000).
const Image& any_image();

struct Globals {
    uint32_t payload_remaining, payload_cursor, lc, lp, pb, probs, kernel_size, kernel_load_addr;

    bool operator==(const Globals&) const = default;
};

// A board with an image loaded, about to enter it.
class Rig : public Board {
public:
    static BoardOptions default_options();

    explicit Rig(const Image& image, uint32_t address = load_address,
                 const BoardOptions& options = default_options());

    // Runs `startup` alone.
    void start_up();
    // Calls a routine by its symbol, with the records cleared first.
    Outcome call(const std::string& routine, const std::vector<uint32_t>& arguments);
    // Copies data to unused RAM, with a NUL behind it, and returns its address.
    uint32_t place(const std::string& data);

    Globals globals() const;
    std::vector<Event> events(std::initializer_list<Event::Kind> kinds) const;
    // What was written below the link address.
    std::vector<Range> output() const;

    const Image& image() const { return image_; }

private:
    Image image_;
    uint32_t unused_ = 0x81000000;
};

// Neither a call nor the form with a hazard barrier.
inline bool is_plain_jr(Instruction instruction) {
    return (instruction.word & 0xFC1FFFFF) == 0x00000008;
}

// Both cache operations on each of `count` lines.
std::vector<Event> flush_of(uint32_t first_line, uint32_t count);

// Runs `task` for each index below `count`, on all processors.
void in_parallel(size_t count, const std::function<void(size_t)>& task);

// For GoogleTest's messages.
bool operator==(const Outcome& outcome, Ending ending);
std::ostream& operator<<(std::ostream& out, const Outcome& outcome);
std::ostream& operator<<(std::ostream& out, const Event& event);
std::ostream& operator<<(std::ostream& out, const Range& range);

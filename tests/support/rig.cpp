/*
 * Links or reads loader images, puts them on the emulated board and offers views of what a run
 * did. An `Image` pairs the file that is loaded with a debug file whose symbols give the addresses
 * of routines. `Rig` loads the first at a chosen address and uses the second to stop at
 * `boot_kernel` or to call a routine. Its views pick from the board's trace, which grows until
 * `clear_records` is called.
 */
#include "tests/support/rig.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <future>

#include "image/container.h"
#include "image/files.h"
#include "image/payload.h"
#include "image/text.h"
#include "tests/support/samples.h"

void write_link_inputs(const Scratch& scratch, ByteView payload) {
    const Settings settings{load_address, link_address, uart_base, "AR7XXX/AR9XXX", {}};
    write_file(scratch / "settings.ld", settings_script(settings));
    write_file(scratch / "settings.h", settings_header(settings));
    scratch.put("payload.lzma", payload);
}

Image Image::link(ByteView payload) {
    const Scratch scratch;
    write_link_inputs(scratch, payload);
    const Finished link = run({"image/link.sh", scratch.path()});
    if (link.status != 0) {
        fail("the link failed (the tests run through make test): ", link.output);
    }
    // The files are read into memory here, because the folder goes away with `scratch` on return.
    const ElfFile debug(read_file(scratch / "loader.debug"));
    return {ElfFile(build_container(debug.segment, load_address)), debug,
            static_cast<uint32_t>(payload.size())};
}

Image Image::read(const std::string& folder) {
    const ElfFile debug(read_file(folder + "/loader.debug"));
    return {ElfFile(read_file(folder + "/loader.elf")), debug,
            debug.symbol("image_end") - debug.symbol("payload_start")};
}

Image Image::with_payload(ByteView payload) const {
    if (payload.size() != payload_size) {
        fail("a payload of another length needs a new link");
    }
    Image changed = *this;
    // The payload is the last part of the segment, so copying backward from the end puts it in
    // place. Nothing moves, and the debug file's symbols stay right.
    std::ranges::copy_backward(payload, changed.container.segment.end());
    return changed;
}

const Image& any_image() {
    // The first caller links the image and the others share it; C++ makes threads wait while a
    // static local is being set up.
    static const Image image = Image::link(compress(sample_kernel(1000)));
    return image;
}

BoardOptions Rig::default_options() {
    return {.uart_base = uart_base, .ram_size = 64 << 20, .instruction_limit = 100'000'000};
}

// The rig keeps its own copy of the image, so it can be built from a temporary.
Rig::Rig(const Image& image, uint32_t address, const BoardOptions& options)
    : Board(options), image_(image) {
    load(image.container, address);
}

void Rig::start_up() {
    const Outcome outcome = run(image_.debug.symbol("boot_kernel"));
    if (outcome != Ending::arrived) {
        fail("startup did not reach boot_kernel: ", outcome.reason);
    }
}

Outcome Rig::call(const std::string& routine, const std::vector<uint32_t>& arguments) {
    clear_records();
    return Board::call(image_.debug.symbol(routine), arguments);
}

uint32_t Rig::place(const std::string& data) {
    write(unused_, bytes_of(data + '\0'));
    // Returns the old address and moves on past the NUL: "abc" at 0x81000000 puts the next text at
    // 0x81000004. Nothing is aligned.
    return std::exchange(unused_, unused_ + data.size() + 1);
}

Globals Rig::globals() const {
    std::array<uint32_t, 8> words{};
    for (uint32_t i = 0; i < words.size(); ++i) {
        words[i] = read_word(image_.globals() + 4 * i);
    }
    // The words must come in the order of the fields of `Globals`, and `bit_cast` compiles only
    // while both are 32 bytes long.
    return std::bit_cast<Globals>(words);
}

std::vector<Event> Rig::events(std::initializer_list<Event::Kind> kinds) const {
    std::vector<Event> chosen = trace().events;
    std::erase_if(chosen,
                  [&](const Event& event) { return std::ranges::count(kinds, event.kind) == 0; });
    return chosen;
}

std::vector<Range> Rig::output() const {
    std::vector<Range> below;
    for (const Range& range : trace().written.ranges()) {
        if (range.begin < link_address) {
            // A kernel that fills all the space up to the link address can share one range with
            // the loader's memory, so the range is cut there.
            below.push_back({range.begin, std::min(range.end, link_address)});
        }
    }
    return below;
}

std::vector<Event> flush_of(uint32_t first_line, uint32_t count) {
    std::vector<Event> events;
    for (uint32_t line = 0; line < count; ++line) {
        events.push_back({Event::cache, 0x15, first_line + 32 * line});
        events.push_back({Event::cache, 0x10, first_line + 32 * line});
    }
    return events;
}

// Workers draw indexes from a shared counter, so each index is run once and a slow task holds up
// just its own worker. `next` is declared before `workers` on purpose: if `get` rethrows a task's
// exception, the remaining futures wait for their threads when destroyed, while the counter still
// exists.
void in_parallel(size_t count, const std::function<void(size_t)>& task) {
    std::atomic<size_t> next = 0;
    // `hardware_concurrency` may return 0 when the number is unknown, and then one worker does it
    // all.
    std::vector<std::future<void>> workers(std::max(1U, std::thread::hardware_concurrency()));
    for (std::future<void>& worker : workers) {
        worker = std::async(std::launch::async, [&] {
            for (size_t index = next++; index < count; index = next++) {
                task(index);
            }
        });
    }
    for (std::future<void>& worker : workers) {
        worker.get();
    }
}

// Only the ending counts; the reason is for the message that a failed comparison prints.
bool operator==(const Outcome& outcome, Ending ending) {
    return outcome.ending == ending;
}

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return out << outcome.reason;
}

std::ostream& operator<<(std::ostream& out, const Event& event) {
    // The names must follow the order of `Event::Kind`, whose values serve as indexes; `at` throws
    // for a kind without a name.
    constexpr std::array kinds = {"mtc0", "ehb", "sync", "cache", "poll", "store"};
    return out << kinds.at(event.kind) << " " << hex(event.which, 2) << " " << hex(event.value);
}

std::ostream& operator<<(std::ostream& out, const Range& range) {
    return out << hex(range.begin) << "-" << hex(range.end);
}

// Builds an image around the given kernel, boots it on the board and prints what that took.
#include <chrono>
#include <iostream>

#include "image/files.h"
#include "image/text.h"
#include "tests/support/rig.h"

namespace {

double seconds_for(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename Figure>
void show(const char* name, Figure figure, const char* note = "") {
    std::cout << text(std::left, std::setw(34), name, std::right, std::setw(12), std::fixed,
                      std::setprecision(2), figure, note, "\n");
}

void measure(const std::string& file) {
    const Scratch scratch;
    Finished build;
    const auto time_image = [&](const std::string& input) {
        const double seconds = seconds_for([&] { build = scratch.make({"image", input}); });
        if (build.status != 0) {
            fail("make image failed:\n", build.output);
        }
        return seconds;
    };
    const double build_time = time_image("KERNEL=" + file);
    const uint64_t peak_memory = build.peak_memory;

    // Two timings of a long compression differ by more than all the rest takes, so the rest is
    // timed by itself. Trial unpacking comes on top of it here, so the figure is a little high.
    const Image image = Image::read(scratch / "out");
    const double rest_time = time_image("PAYLOAD=" + scratch.put("kernel.lzma", image.payload()));

    const Bytes kernel = read_file(file);
    Rig rig(image, load_address, {.uart_base = uart_base});
    if (const Outcome outcome = rig.run(); outcome != Ending::handed_off) {
        fail("the kernel was not started: ", outcome.reason);
    }
    if (rig.read(load_address, kernel.size()) != kernel) {
        fail("the kernel in RAM differs from ", file);
    }

    const Trace& trace = rig.trace();
    show("Kernel, bytes", kernel.size());
    show("Payload, bytes", image.payload_size);
    show("Instructions, entry to hand-off", trace.instructions);
    show("  per payload byte", static_cast<double>(trace.instructions) / image.payload_size,
         "  (at most 250)");
    show("Code and messages, bytes", image.payload_start() - link_address, "  (at most 11264)");
    show("Deepest stack use, bytes", image.initial_sp() - trace.lowest_frame, "  (at most 1024)");
    show("make image, seconds", build_time);
    show("  without compressing", rest_time, "  (at most 1)");
    show("make image, peak memory in MB", static_cast<double>(peak_memory) / 1e6, "  (under 200)");
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc != 2) {
            fail("usage: ", argv[0], " KERNEL");
        }
        measure(argv[1]);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << '\n';
        return 1;
    }
}

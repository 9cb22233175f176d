// Builds an image around the given kernel, boots it on the board and prints what that took.
#include <chrono>
#include <iostream>

#include "image/files.h"
#include "image/payload.h"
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
    const double build_time = seconds_for([&] {
        build = scratch.make({"image", "KERNEL=" + file});
    });
    if (build.status != 0) {
        fail("make image failed:\n", build.output);
    }
    const Bytes kernel = read_file(file);
    const double compression_time = seconds_for([&] { compress(kernel); });

    const Image image = Image::read(scratch / "out");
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
    show("Compression alone, seconds", compression_time);
    show("make image, seconds", build_time, "  (at most 1 more)");
    show("make image, peak memory in MB", static_cast<double>(build.peak_memory) / 1e6,
         "  (under 200)");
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

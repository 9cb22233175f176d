// The host's steps on the way to a boot image, which image/build.sh takes in turn. Each reads the
// settings from the environment and works in one folder.
#include <unistd.h>

#include <iostream>

#include "image/container.h"
#include "image/files.h"
#include "image/memory_map.h"
#include "image/payload.h"
#include "image/settings.h"
#include "image/text.h"

namespace {

using std::filesystem::path;

struct Input {
    std::string name;
    bool compressed;
};

Input input_from_environment() {
    const std::string kernel = environment("KERNEL");
    const std::string payload = environment("PAYLOAD");
    if (kernel.empty() && payload.empty()) {
        fail("no input; give KERNEL=<flat kernel> or PAYLOAD=<LZMA-alone file>");
    }
    if (!kernel.empty() && !payload.empty()) {
        fail("both KERNEL=", kernel, " and PAYLOAD=", payload, " are set; give only one");
    }
    return {kernel + payload, kernel.empty()};
}

Bytes compress_with_progress(const Bytes& kernel) {
    if (isatty(STDERR_FILENO) == 0) {
        return compress(kernel);
    }
    Bytes payload = compress(kernel, {}, [&](uint64_t done) {
        std::cerr << text("\rCompressing kernel... ", 100 * done / kernel.size(), "%");
    });
    std::cerr << "\rCompressing kernel... 100%\n";
    return payload;
}

void write_settings(const path& folder, const Settings& settings) {
    write_file(folder / "settings.ld", settings_script(settings));
    write_file(folder / "settings.h", settings_header(settings));
}

void write_payload(const path& folder, const Settings& settings) {
    const Input input = input_from_environment();
    const Bytes contents = read_file(input.name);
    if (input.compressed) {
        check_payload(input.name, contents, settings);
        write_file(folder / "payload.lzma", contents);
    } else {
        check_kernel(input.name, contents, settings);
        write_file(folder / "payload.lzma", compress_with_progress(contents));
    }
}

void write_container(const path& folder, const Settings& settings) {
    const ElfFile linked(read_file(folder / "loader.debug"));
    const MemoryMap map(linked);
    check_memory_map(input_from_environment().name, map, settings);

    const Bytes container = build_container(linked.segment, map.load_address);
    write_file(folder / "loader.bin", linked.segment);
    write_file(folder / "loader.elf", container);
    std::cout << summary(map, container.size());
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string step = argc == 3 ? argv[1] : "";
        if (step == "settings") {
            write_settings(argv[2], settings_from_environment());
        } else if (step == "payload") {
            write_payload(argv[2], settings_from_environment());
        } else if (step == "container") {
            write_container(argv[2], settings_from_environment());
        } else {
            fail("usage: ", argv[0], " settings|payload|container FOLDER");
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << '\n';
        return 1;
    }
}

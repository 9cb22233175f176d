// Boots an image on the emulated board and shows its console. The settings and BOOTARGS come from
// the environment. The exit status is 0 only if the kernel was started and did not crash.
#include <algorithm>
#include <iostream>

#include "board/board.h"
#include "image/files.h"
#include "image/settings.h"
#include "image/text.h"

namespace {

void boot(const ElfFile& container, const Settings& settings) {
    Board board({
        .uart_base = settings.uart_base,
        .ram_size = static_cast<uint32_t>(
            std::min<uint64_t>(settings.ram_size.value_or(ram_window), ram_window)),
        .on_console = [](char character) { std::cout << character << std::flush; },
    });
    board.load(container);
    board.set_command_line(environment("BOOTARGS"));

    const Outcome loader = board.run();
    if (loader.ending != Ending::handed_off) {
        std::cout << std::endl;
        fail("the loader did not start the kernel: ", loader.reason);
    }
    const Outcome kernel = board.run_kernel();
    std::cout << std::endl;
    if (kernel.ending == Ending::fault) {
        fail("the loader did its part, but the kernel crashed: ", kernel.reason);
    }
    std::cout << "board: the kernel was started. The run ends here: " << kernel.reason << ".\n";
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc != 2) {
            fail("usage: ", argv[0], " loader.elf");
        }
        boot(ElfFile(read_file(argv[1])), settings_from_environment());
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << '\n';
        return 1;
    }
}

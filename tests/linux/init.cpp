// The test kernels' only program: prints its first argument, which Linux takes from behind "--"
// on its command line, and restarts the machine. It uses no C library.
#include <stdint.h>

namespace {

enum class Call : uint32_t { write = 4004, ioctl = 4054, reboot = 4088 };

constexpr uint32_t standard_output = 1;
constexpr uint32_t tcsbrk = 0x5405; // with a non-zero argument: wait until all output is sent
constexpr uint32_t reboot_magic1 = 0xFEE1DEAD;
constexpr uint32_t reboot_magic2 = 0x28121969;
constexpr uint32_t reboot_restart = 0x01234567;

void system_call(Call call, uint32_t first, uint32_t second, uint32_t third) {
    asm volatile("move $4, %1\n\t"
                 "move $5, %2\n\t"
                 "move $6, %3\n\t"
                 "move $2, %0\n\t"
                 "syscall"
                 :
                 : "r"(call), "r"(first), "r"(second), "r"(third)
                 : "$1", "$2", "$3", "$4", "$5", "$6", "$7", "$8", "$9", "$10", "$11", "$12", "$13",
                   "$14", "$15", "$24", "$25", "hi", "lo", "memory");
}

void print(const char* text) {
    uint32_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    system_call(Call::write, standard_output, reinterpret_cast<uintptr_t>(text), length);
}

} // namespace

// Linux leaves argc and the argv pointers at the stack pointer.
struct InitialStack {
    uint32_t argc;
    const char* argv[2];
};

extern "C" void init_main(const InitialStack& stack) {
    print("init: my argument is ");
    print(stack.argc > 1 ? stack.argv[1] : "missing");
    print("\n");
    system_call(Call::ioctl, standard_output, tcsbrk, 1);
    system_call(Call::reboot, reboot_magic1, reboot_magic2, reboot_restart);
}

asm(".pushsection .text\n"
    ".globl __start\n"
    "__start:\n\t"
    "move  $4, $sp\n\t"
    "addiu $sp, $sp, -16\n\t"
    "j     init_main\n\t"
    "nop\n"
    ".popsection");

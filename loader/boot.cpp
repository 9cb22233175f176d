// The main routine. The build defines TARGET_NAME, anew for each image.
#include <stdint.h>

#include "console/format.h"
#include "loader/decompress.h"
#include "loader/globals.h"
#include "loader/payload.h"
#include "loader/title.h"
#include "startup/cache.h"
#include "startup/hand_off.h"
#include "startup/layout.h"

extern "C" [[noreturn]] void halt_system() {
    console_printf("\nSystem halted!\n");
    for (;;) {
        asm volatile(""); // C++ may delete an endless loop that does nothing
    }
}

// `startup` jumps here, with the arguments that the board's boot loader meant for the kernel.
extern "C" [[noreturn]] void boot_kernel(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
    // Volatile keeps them in this frame. Left alone, the compiler may spill them into the 16
    // bytes above the initial stack pointer, which stay free.
    const volatile uint32_t boot_arguments[] = {a0, a1, a2, a3};

    console_printf(TITLE_FOR(TARGET_NAME));
    console_printf("Made by the Tarnvik project\n");

    kernel_load_addr = address_of(load_address);
    if (payload_read_header() != HeaderResult::success) {
        console_printf("Incorrect LZMA stream properties!\n");
        halt_system();
    }

    console_printf("Decompressing kernel... ");
    if (kernel_decompress() != DecodeResult::success) {
        console_printf("failed, ");
        console_printf("data error!\n");
        halt_system();
    }
    console_printf("done!\n");

    // Instruction fetch does not look into the data cache, and the instruction cache may
    // still hold the loader as it first ran at this address.
    cache_flush_range(kernel_load_addr, kernel_size);

    console_printf("Starting kernel at %08x...\n\n", kernel_load_addr);
    hand_off(kernel_load_addr, boot_arguments);
}

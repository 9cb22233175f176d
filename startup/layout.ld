/*
 * The inner image and the memory above it. Every address of the loader is worked out here,
 * anew for each payload, from the build settings load_address and link_address.
 *
 * The link runs with --orphan-handling=error, so a section that is not named below (a jump
 * table, initialised data, a static constructor, one more global) fails it.
 */

OUTPUT_ARCH(mips)
ENTRY(startup)

PHDRS
{
    image PT_LOAD FLAGS(5); /* read, execute */
}

SECTIONS
{
    .text link_address : {
        KEEP(*(.startup))
        *(.text .text.*)
        code_end = .;
    } :image

    /* "str1.4" is the compiler's name for strings that each start on a 4-byte boundary. */
    .messages ALIGN(4) : {
        *(.rodata.lone_nul .rodata.str1.4 .rodata.*.str1.4)
    }

    .payload ALIGN(4) : {
        payload_start = .;
        KEEP(*(.payload))
        image_end = .;
    }

    /* On a cache line, so that the copy and its write-back, which end here, cover whole lines. */
    .globals ALIGN(32) (NOLOAD) : {
        globals_start = .;
        *(.bss.payload_remaining)
        *(.bss.payload_cursor)
        *(.bss.decoder_state)
        *(.bss.kernel_size)
        *(.bss.kernel_load_addr)
        globals_end = .;
    } :NONE

    stack_top = globals_end + 8K;
    initial_stack_pointer = stack_top - 16;

    /* Its length follows from the payload's properties: see loader/workspace.h. */
    prob_workspace = stack_top;

    /* For the debugger only: none of these is part of the image. */
    .debug_abbrev   0 : { *(.debug_abbrev) }
    .debug_aranges  0 : { *(.debug_aranges) }
    .debug_frame    0 : { *(.debug_frame) }
    .debug_info     0 : { *(.debug_info) }
    .debug_line     0 : { *(.debug_line) }
    .debug_line_str 0 : { *(.debug_line_str) }
    .debug_loclists 0 : { *(.debug_loclists) }
    .debug_rnglists 0 : { *(.debug_rnglists) }
    .debug_str      0 : { *(.debug_str) }
    .gnu.attributes 0 : { *(.gnu.attributes) }

    /* The toolchain's notes to itself. */
    /DISCARD/ : { *(.MIPS.abiflags .reginfo .pdr .mdebug.* .comment .note.GNU-stack) }
}

ASSERT(startup == link_address, "startup must be the image's first byte")

ASSERT(payload_remaining == globals_start &&
       payload_cursor    == globals_start + 4 &&
       decoder_state     == globals_start + 8 &&
       kernel_size       == globals_start + 24 &&
       kernel_load_addr  == globals_start + 28 &&
       globals_end       == globals_start + 32,
       "the globals must be exactly the eight planned words, in their order")

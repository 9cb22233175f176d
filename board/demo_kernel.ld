/* The demo kernel: flat, linked for the load address, entered at its first byte. */

ENTRY(demo_kernel)

SECTIONS
{
    .text load_address : { *(.entry) *(.text .text.* .rodata .rodata.*) }
    /DISCARD/ : { *(*) }
}

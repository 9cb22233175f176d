// The image's first byte, where the board's boot loader enters. There is no stack yet, and the
// code may lie anywhere: all branches are relative. Only t0 to t3, ra and sp are written, so
// a0 to a3 reach boot_kernel as they came. An indented instruction sits in a delay slot.

#include "startup/cache.h"

#define CP0_COUNT       $9
#define CP0_COMPARE     $11
#define CP0_STATUS      $12
#define CP0_CAUSE       $13
#define CP0_CONFIG      $16
#define CP0_WATCHLO     $18
#define CP0_WATCHHI     $19

#define STATUS_IE       0x00000001
#define STATUS_EXL      0x00000002
#define STATUS_ERL      0x00000004
#define STATUS_KSU      0x00000018
#define STATUS_CU0      0x10000000
#define STATUS_MODE     (STATUS_KSU | STATUS_ERL | STATUS_EXL | STATUS_IE)

#define CONFIG_K0       7
#define K0_WRITE_BACK   3

        .set    noreorder
        .set    noat

        .section .startup, "ax", @progbits
        .balign 4
        .globl  startup
        .type   startup, @function
startup:
        // No watchpoint and no pending software interrupt.
        mtc0    $zero, CP0_WATCHLO
        mtc0    $zero, CP0_WATCHHI
        mtc0    $zero, CP0_CAUSE

        // Kernel mode, interrupts off.
        mfc0    $t0, CP0_STATUS
        li      $t1, STATUS_CU0 | STATUS_MODE
        or      $t0, $t0, $t1
        xori    $t0, $t0, STATUS_MODE
        mtc0    $t0, CP0_STATUS
        ehb

        // KSEG0 cached, with write-back.
        mfc0    $t0, CP0_CONFIG
        li      $t1, ~CONFIG_K0
        and     $t0, $t0, $t1
        ori     $t0, $t0, K0_WRITE_BACK
        mtc0    $t0, CP0_CONFIG

        // Restart the timer. The write to Compare also clears its interrupt.
        mtc0    $zero, CP0_COUNT
        mtc0    $zero, CP0_COMPARE
        ehb

        // t0 = where we run, less where we are linked. At 0 there is nothing to move.
        la      $t0, .Lreference_point
        bal     .Lreference_point
         nop
.Lreference_point:
        subu    $t0, $ra, $t0
        la      $t2, globals_start
        beqz    $t0, .Lin_place
         nop

        // Copy the image to the link address. The build refuses an image so large that the
        // two ranges would overlap.
        la      $t1, link_address
        addu    $t0, $t0, $t1
.Lcopy_word:
        lw      $t3, 0($t0)
        addiu   $t1, $t1, 4
        sw      $t3, -4($t1)
        slt     $t3, $t1, $t2
        bnez    $t3, .Lcopy_word
         addiu  $t0, $t0, 4

        // cache_flush_range over the copy, written out because nothing can be called yet.
        // Both ends lie on line boundaries.
        la      $t1, link_address
        beq     $t1, $t2, .Lflushed
         nop
.Lflush_line:
        cache   CACHE_HIT_WRITEBACK_INV_D, 0($t1)
        cache   CACHE_HIT_INVALIDATE_I, 0($t1)
        addiu   $t1, $t1, CACHE_LINE_SIZE
        bne     $t1, $t2, .Lflush_line
         nop
.Lflushed:
        sync

.Lin_place:
        // Zero the globals.
        la      $t1, globals_end
.Lclear_globals:
        addiu   $t2, $t2, 4
        bne     $t2, $t1, .Lclear_globals
         sw     $zero, -4($t2)

        // On to C++, in the copy.
        la      $sp, initial_stack_pointer
        la      $t0, boot_kernel
        jr      $t0
         nop
        .size   startup, . - startup

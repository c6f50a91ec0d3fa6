@ The road from a boot loader's jump to the inflated kernel. Each routine runs on into the next.

#include "start/assembly.inc"

#define SEMIHOSTING_TRAP 0x123456
#define SEMIHOSTING_ENTER_SVC 0x17

/* Covers startup_stack, the arena and a section_map above them, with about 1 MiB to spare. */
#define EARLY_CACHES_MARGIN 0x104000

/* With a kernel smaller than this, the code of a moved copy still lies in the window. */
#define EARLY_CACHES_KERNEL_LIMIT (WINDOW_SIZE - 0x100000)

/* The bytes that one block load or store of the relocation moves. */
#define COPY_BLOCK 32

@ Sets Z when the image was started in HYP mode.  Changes: r0, flags.
.macro booted_in_hyp
        mrs     r0, spsr
        and     r0, r0, #PSR_MODE_MASK
        cmp     r0, #PSR_MODE_HYP
.endm

@ Assembles inflated_size_trailer, which is not word aligned.  Changes: r0, r1.
.macro load_inflated_size register
        run_address r0, inflated_size_trailer
        ldrb    \register, [r0]
    .irp byte, 1, 2, 3
        ldrb    r1, [r0, #\byte]
        orr     \register, \register, r1, lsl #8 * \byte
    .endr
.endm

        .section .start.sequence, "ax", %progbits
        .balign 4

@ Settles the processor mode and kernel_destination, and turns the caches on if that is safe.
@ In (boot_loader_entry_registers): r1 = machine number, r2 = handoff_params, any mode.
routine start_from_boot_loader
        mrs     r9, cpsr
        bl      prepare_hyp_mode
        mov     r7, r1
        mov     r5, r2                  @ FIQ mode has an r8 and an r9 of its own, so these two
        mov     r6, r9                  @ cross the mode switch in registers that all modes share.

        tst     r9, #PSR_PRIVILEGED_BITS
        bne     1f
        mov     r0, #SEMIHOSTING_ENTER_SVC
        svc     #SEMIHOSTING_TRAP
1:      enter_svc_mode
        msr     spsr_cxsf, r6
        mov     r8, r5

        run_address r0, startup_stack_top
        mov     sp, r0
        mov     r0, pc
        and     r0, r0, #RAM_BASE_GUESS_MASK
        mov     r1, r8
        bl      resolve_ram_base
        add     r4, r0, #KERNEL_LOAD_OFFSET

        @ Outside the window a moved copy could not execute, and a window that wraps is empty.
        load_inflated_size r2
        cmp     r4, #-WINDOW_SIZE
        cmplo   r2, #EARLY_CACHES_KERNEL_LIMIT
        orrhs   r4, r4, #CACHES_DEFERRED_BIT
        bhs     start_recheck_placement

        @ With the destination a little above this code, section_map could land on the image.
        run_address r1, image_bss_end + EARLY_CACHES_MARGIN - 8
early_caches_test:
        mov     r0, pc
        cmp     r0, r4
        cmplo   r4, r1
        orrlo   r4, r4, #CACHES_DEFERRED_BIT
        blhs    caches_enable
end_routine

@ Decides whether the image may stay where it is. A moved copy starts over from here.
@ Out, for start_self_relocate: r6 = end of the loaded image, r9 = end of the kernel.
routine start_recheck_placement
        run_address r0, startup_stack_top
        mov     sp, r0
        run_address r6, image_end
        load_inflated_size r9
        add     r9, r4, r9

        subs    r0, r4, sp              @ A sum could wrap at the top of memory.
        cmphs   r0, #ARENA_SIZE + SECTION_MAP_SIZE
        bhs     start_fixup_and_unpack  @ The map and the kernel lie wholly above the arena.
        adr     r0, start_fixup_and_unpack
        cmp     r9, r0
        bls     start_fixup_and_unpack  @ The kernel overwrites only code that has run.
end_routine

@ Copies the image, from start_recheck_placement on, above the kernel's end and goes on there.
@ In: r6 = end of the loaded image, r9 = end of the kernel.
routine start_self_relocate
        add     r9, r9, #RELOCATION_GAP
        bic     r9, r9, #RELOCATION_ALIGN - 1
        adr     r5, start_recheck_placement
        bic     r5, r5, #VECTOR_ALIGN - 1       @ The copy keeps every 32-byte alignment.

        booted_in_hyp
        bne     1f
        run_address r0, hyp_service_vectors
        sub     r0, r0, r5
        add     r0, r0, r9
        bl      hypercall_set_vector_base

1:      sub     r0, r6, r5
        add     r0, r0, #COPY_BLOCK - 1
        bic     r0, r0, #COPY_BLOCK - 1
        add     r6, r5, r0
        add     r9, r9, r0
2:      ldmdb   r6!, {r0-r3, r10-r12, lr}       @ Downwards, because the two may overlap.
        cmp     r6, r5
        stmdb   r9!, {r0-r3, r10-r12, lr}
        bhi     2b

        sub     r6, r9, r5
        mov     r0, r9
        add     r1, sp, r6
        bl      caches_clean_range
        adr     r0, start_recheck_placement
        add     pc, r0, r6
end_routine

@ Makes the image fit for compiled code where it now lies, and inflates the payload.
@ The UEFI path joins here.
routine start_fixup_and_unpack
        adr     r0, fixup_bounds_table
        ldmia   r0, {r1-r3, r10, r11}
        subs    r0, r0, r1
        beq     2f
    .irp bound, r2, r3, r10, r11
        add     \bound, \bound, r0
    .endr
1:      ldr     r1, [r10]
        add     r1, r1, r0
        str     r1, [r10], #4
        cmp     r10, r11
        blo     1b

2:  .irp zero, r0, r1, r10, r11
        mov     \zero, #0
    .endr
3:      stmia   r2!, {r0, r1, r10, r11}         @ May reach into the stack's unused bottom.
        cmp     r2, r3
        blo     3b

        tst     r4, #CACHES_DEFERRED_BIT
        bic     r4, r4, #CACHES_DEFERRED_BIT
        blne    caches_enable

        mov     r0, r4
        mov     r1, sp
        add     r2, sp, #ARENA_SIZE
        mov     r3, r7
        bl      run_decompression
end_routine

@ Gets the kernel into memory, turns the caches off and enters it in the mode of the boot.
routine start_finish_and_handoff
        load_inflated_size r2
        mov     r0, r4
        add     r1, r4, r2
        bl      caches_clean_range
        bl      caches_disable

        booted_in_hyp
        bne     kernel_handoff
        run_address r0, handoff_hyp_vectors
        bl      hypercall_set_vector_base       @ Issued in HYP mode, this enters the kernel.
        armv7   hvc 0
end_routine

@ Link-time addresses. The first word, against its own run address, tells where the image lies.
        .global fixup_bounds_table
fixup_bounds_table:
        .word   fixup_bounds_table
        .word   image_bss, image_bss_end
        .word   pointer_table, pointer_table_end
        .size   fixup_bounds_table, . - fixup_bounds_table

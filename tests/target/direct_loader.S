@ The least boot loader: it runs from flash, copies blocks into RAM and jumps in the mode that it
@ is told. It is also the debug monitor that answers the semihosting request for SVC mode.

        .syntax unified
        .arm
        .text

        .global vectors
vectors:
        b       load
        b       .
        b       supervisor_call
    .rept 5
        b       .
    .endr

supervisor_call:
        ldr     r1, [lr, #-4]
        ldr     r2, =0xef123456                 @ svc #0x123456
        cmp     r1, r2
        cmpeq   r0, #0x17
        moveq   pc, lr
        b       .

load:   adr     r3, orders
1:      ldmia   r3!, {r4, r5}
        cmp     r5, #0
        beq     3f
2:      ldr     r6, [r3], #4
        str     r6, [r4], #4
        subs    r5, r5, #4
        bne     2b
        b       1b

3:      mrs     r5, cpsr
        and     r5, r5, #0x1f
        cmp     r5, r4
        msrne   cpsr_c, r4                      @ With interrupts unmasked.
        ldmia   r3, {r0-r2, pc}
        .ltorg

@ Appended by the tests: for each block its address, its length and its words; then the mode, a
@ length of 0, and r0, r1, r2 and pc.
orders:

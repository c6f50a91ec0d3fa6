@ The first instructions of the built-in kernel.

        .syntax unified
        .arm
        .section .entry, "ax", %progbits

        .global kernel_start, kernel_size
kernel_start:
        b       1f

@ Whoever appends filler to make a larger kernel raises this word to match.
kernel_size:
        .word   kernel_linked_size

1:      adr     r3, kernel_start
        ldr     r4, kernel_size
        ldr     r5, =kernel_stack_size
        add     r3, r3, r4
        add     r3, r3, r5
        bic     sp, r3, #7
        bl      kernel_main             @ With r0, r1 and r2 as they came.
2:      wfi
        b       2b

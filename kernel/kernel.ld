/* The built-in kernel runs wherever it is inflated, and writes to its stack alone. */

ENTRY(kernel_start)

SECTIONS
{
    .text 0 : {
        KEEP(*(.entry))
        *(.text .text.* .rodata .rodata.*)
        . = ALIGN(8);
        kernel_linked_size = .;
    }

    .stack (NOLOAD) : { . += 0x2000; }
    kernel_stack_size = SIZEOF(.stack);

    .globals : { *(.data .data.* .bss .bss.* .got .got.*) }
    /DISCARD/ : { *(.ARM.exidx*) }
}

ASSERT(SIZEOF(.globals) == 0, "the kernel has no globals: it takes a checksum of all its bytes")

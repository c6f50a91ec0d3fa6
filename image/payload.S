@ All that depends on the kernel. tools/make_image.py assembles this file for each image, beside
@ payload.xz, with INFLATED_SIZE and KERNEL_ZERO_FILL_SIZE defined.

#include "image_layout.h"

@ Tells a boot loader how much memory the boot needs; no code of the image reads it.
        .section .size_table, "a", %progbits
        .balign 4
        .global size_table
size_table:
        .word   6                               @ word_count
        .ascii  SIZE_TABLE_MAGIC                @ magic
        .word   inflated_size_trailer           @ inflated_size_offset
        .word   KERNEL_ZERO_FILL_SIZE           @ kernel_zero_fill_size
        .word   KERNEL_LOAD_OFFSET              @ kernel_load_offset
        .word   ARENA_SIZE                      @ arena_size
        .word   0
        .size   size_table, . - size_table

        .section .payload, "a", %progbits
        .global payload_start, inflated_size_trailer, payload_end
payload_start:
        .incbin "payload.xz"
inflated_size_trailer:
        .4byte  INFLATED_SIZE
payload_end:

@ The decompressor's globals, and the table through which it finds them.

.macro object name, bytes
        .global \name
\name:  .space  \bytes
        .size   \name, \bytes
.endm

@ In the order of include/pointer_table.h.
        .section .pointer_table, "aw", %progbits
        .balign 4
        .global pointer_table, pointer_table_end
pointer_table:
        .word   payload_end
        .word   arena_cursor
        .word   payload_start
        .word   arena_live_count
        .word   crc32_lookup_table
        .word   arena_end
        .word   halt_with_message
        .word   output_base
        .word   machine_number
        .word   arena_start
pointer_table_end:
        .size   pointer_table, . - pointer_table

        .section .image_bss, "aw", %nobits
        .balign 4
        object  arena_end, 4
        object  arena_start, 4
        object  output_base, 4
        object  machine_number, 4
        object  crc32_lookup_table, 256 * 4
        object  arena_live_count, 4
        object  arena_cursor, 4

@ Which cache routines suit which processor.

#include "start/assembly.inc"

.macro slot target
    .ifc \target, none
        return
    .else
        b       \target
    .endif
.endm

.macro cpu_cache_op_row cpu_id, cpu_id_mask, enable_slot=none, disable_slot=none, clean_slot=none
        .word   \cpu_id, \cpu_id_mask
        slot    \enable_slot
        slot    \disable_slot
        slot    \clean_slot
.endm

        .section .start.cache_table, "ax", %progbits
        .balign 4

@ Executes one slot of the first row that matches this processor; the slot returns through lr.
@ In: r3 = the slot's offset.  Out: r9 = MIDR, r12 = the row.  Changes: r1, r2, flags.
routine cpu_cache_op_dispatch
        adr     r12, cpu_cache_op_table
        cp15_read MIDR, r9
1:      ldmia   r12, {r1, r2}
        eor     r1, r1, r9
        tst     r1, r2
        addeq   pc, r12, r3
        add     r12, r12, #CPU_CACHE_OP_ROW_SIZE
        b       1b
end_routine

        .global cpu_cache_op_table
cpu_cache_op_table:
        @ ARM's oldest cores, and its parts 0x700 to 0x71f
        cpu_cache_op_row 0x41000000, 0xff00f000
        cpu_cache_op_row 0x41007000, 0xfff8fe00
        @ ARM720T, ARM740T, ARM94x, ARM926EJ-S
        cpu_cache_op_row 0x41807200, 0xffffff00, mmu_v4_enable, mmu_v4_disable
        cpu_cache_op_row 0x41007400, 0xff00ff00, mpu_v3_enable, mpu_v3_disable, cache_v3_clean
        cpu_cache_op_row 0x41009400, 0xff00ff00, mpu_v4_enable, mpu_v4_disable, mpu_v4_clean
        cpu_cache_op_row 0x41069260, 0xff0ffff0, mmu_v4_enable, mmu_v4_disable, cache_v5tej_clean
        @ Any other ARM7: its MIDR has no architecture field for the rows below to go by
        cpu_cache_op_row 0x00007000, 0x0000f000
        @ ARMv4 parts 0xa10, 0xa11 and 0xb11
        cpu_cache_op_row 0x4401a100, 0xffffffe0, mmu_v4_enable, mmu_v4_disable, cache_v4_clean_by_reading
        cpu_cache_op_row 0x6901b110, 0xfffffff0, mmu_v4_enable, mmu_v4_disable, cache_v4_clean_by_reading
        @ The ARMv5TE cores of implementer 0x56
        cpu_cache_op_row 0x56056900, 0xffffff00, mmu_v4_enable, mmu_v4_disable, cache_v4_clean_by_reading
        cpu_cache_op_row 0x56158000, 0xfffff000, mmu_v4_enable, mmu_v4_disable, cache_v5tej_clean
        cpu_cache_op_row 0x56050000, 0xff0f0000, mmu_v4_enable, mmu_v4_disable, cache_v5tej_clean
        @ FA526
        cpu_cache_op_row 0x66015261, 0xff01fff1, mmu_fa526_enable, mmu_v4_disable, cache_fa526_clean
        @ By architecture: ARMv4T, ARMv5TE, ARMv5TEJ, ARMv6, and the CPUID scheme of ARMv7 and later
        cpu_cache_op_row 0x00020000, 0x000f0000, mmu_v4_enable, mmu_v4_disable, cache_v4_clean_by_reading
        cpu_cache_op_row 0x00050000, 0x000f0000, mmu_v4_enable, mmu_v4_disable, cache_v4_clean_by_reading
        cpu_cache_op_row 0x00060000, 0x000f0000, mmu_v4_enable, mmu_v4_disable, cache_v5tej_clean
        cpu_cache_op_row 0x0007b000, 0x000ff000, mmu_v6_enable, mmu_v4_disable, cache_v6_clean
        cpu_cache_op_row 0x000f0000, 0x000f0000, mmu_v7_enable, mmu_v7_disable, cache_v7_clean_range
        @ Everything else boots with the caches as they are; this row also ends the search
        cpu_cache_op_row 0x00000000, 0x00000000
        .size   cpu_cache_op_table, . - cpu_cache_op_table

@ Getting written code and data into memory: caches_clean_range and the routines of the clean
@ slots. None touches the data cache while CACHES_DEFERRED_BIT is set in r4.

#include "start/assembly.inc"

/* The data-cache fields of CTR up to ARMv6, and of its ARMv7 format. */
#define CTR_DLEN_SHIFT 12
#define CTR_DLEN_MASK 3
#define CTR_DM (1 << 14)
#define CTR_DSIZE_SHIFT 18
#define CTR_DSIZE_MASK 7
#define CTR_DMINLINE_SHIFT 16
#define CTR_DMINLINE_MASK 15

/* The operand of CLEAN_INVALIDATE_DCACHE_ENTRY. */
#define ENTRY_SEGMENT_SHIFT 5
#define ENTRY_LAST_SEGMENT 7
#define ENTRY_INDEX_SHIFT 26
#define ENTRY_LAST_INDEX 63

/* Reading cleans a cache when the block is twice its size, which CTR gives as 512 << DSIZE. */
#define READ_BLOCK_UNIT 0x400
#define READ_STEP_UNIT 8
#define READ_BLOCK_WITHOUT_CTR 0x10000
#define READ_STEP_WITHOUT_CTR 32
#define READ_BLOCK_ALIGN 64

.macro return_if_deferred
        tst     r4, #CACHES_DEFERRED_BIT
        return  ne
.endm

        .section .start.cache_clean, "ax", %progbits
        .balign 4

@ Writes back and invalidates the data cache over a range at least, and drops stale instructions.
@ In: r0 = start, r1 = end (exclusive), r4 bit 0.  Changes: r0-r3, r9-r12, flags.
routine caches_clean_range
        mov     r11, r1
        mov     r3, #CLEAN_SLOT
        b       cpu_cache_op_dispatch
end_routine

@ One write-through cache.  Changes: r1, flags.
routine cache_v3_clean
        return_if_deferred
        mov     r1, #0
        cp15_write FLUSH_CACHE, r1
        return
end_routine

@ Entry by entry, over 8 segments of 64.  Changes: r1, r3, flags.
routine mpu_v4_clean
        return_if_deferred
        mov     r1, #ENTRY_LAST_SEGMENT << ENTRY_SEGMENT_SHIFT
1:      orr     r3, r1, #ENTRY_LAST_INDEX << ENTRY_INDEX_SHIFT
2:      cp15_write CLEAN_INVALIDATE_DCACHE_ENTRY, r3
        subs    r3, r3, #1 << ENTRY_INDEX_SHIFT
        bhs     2b
        subs    r1, r1, #1 << ENTRY_SEGMENT_SHIFT
        bhs     1b
        mov     r1, #0
        cp15_write INVALIDATE_ICACHE, r1
        cp15_write DRAIN_WRITE_BUFFER, r1
        return
end_routine

@ The whole data cache in one operation.  Changes: r1, flags.
routine cache_fa526_clean
        return_if_deferred
        mov     r1, #0
        cp15_write CLEAN_INVALIDATE_DCACHE, r1
        cp15_write INVALIDATE_ICACHE, r1
        cp15_write DRAIN_WRITE_BUFFER, r1
        return
end_routine

@ The hardware looks for dirty lines itself.  Changes: flags.
routine cache_v5tej_clean
        return_if_deferred
1:      cp15_read TEST_CLEAN_INVALIDATE_DCACHE, APSR_nzcv
        bne     1b
        cp15_write INVALIDATE_ICACHE, r0
        cp15_write DRAIN_WRITE_BUFFER, r0
        return
end_routine

@ Evicts every dirty line by reading a block larger than the cache.
@ In: r9 = MIDR, which is what CTR reads as on a core that has none.  Changes: r1-r3, r11, flags.
routine cache_v4_clean_by_reading
        return_if_deferred
        mov     r2, #READ_BLOCK_WITHOUT_CTR
        mov     r11, #READ_STEP_WITHOUT_CTR
        cp15_read CTR, r3
        cmp     r3, r9
        beq     1f
        lsr     r1, r3, #CTR_DSIZE_SHIFT
        and     r1, r1, #CTR_DSIZE_MASK
        mov     r2, #READ_BLOCK_UNIT
        lsl     r2, r2, r1
        tst     r3, #CTR_DM
        addne   r2, r2, r2, lsr #1
        lsr     r1, r3, #CTR_DLEN_SHIFT
        and     r1, r1, #CTR_DLEN_MASK
        mov     r11, #READ_STEP_UNIT
        lsl     r11, r11, r1

1:      bic     r1, pc, #READ_BLOCK_ALIGN - 1
2:      ldr     r3, [r1], r11
        subs    r2, r2, r11
        bne     2b
        cp15_write INVALIDATE_ICACHE, r2
        cp15_write INVALIDATE_DCACHE, r2
        cp15_write DRAIN_WRITE_BUFFER, r2
        return
end_routine

@ Whole caches, separate or unified.  Changes: r1, flags.
routine cache_v6_clean
        mov     r1, #0
        tst     r4, #CACHES_DEFERRED_BIT
        cp15_write CLEAN_INVALIDATE_DCACHE, r1, eq
        cp15_write INVALIDATE_ICACHE, r1
        cp15_write CLEAN_INVALIDATE_UNIFIED_CACHE, r1, eq
        cp15_write DRAIN_WRITE_BUFFER, r1
        return
end_routine

@ Line by line, unless the core can clean its whole data cache at once.
@ In: r0 = start, r11 = end (exclusive).  Changes: r0-r2, r10, r11, flags.
routine cache_v7_clean_range
        allow_cp15_barriers r1, SCTLR
        mov     r10, #0
        tst     r4, #CACHES_DEFERRED_BIT
        bne     2f
        cp15_read ID_MMFR1, r1
        tst     r1, #ID_MMFR1_L1_HARVARD_MASK
        cp15_write CLEAN_INVALIDATE_DCACHE, r10, ne
        bne     2f

        cp15_read CTR, r1
        lsr     r1, r1, #CTR_DMINLINE_SHIFT
        and     r1, r1, #CTR_DMINLINE_MASK
        mov     r2, #4
        lsl     r2, r2, r1
        sub     r1, r2, #1
        bic     r0, r0, r1
        sub     r11, r11, #1
        bic     r11, r11, r1                    @ The last line: the end itself may have wrapped.
        cmp     r0, r11
        bhi     2f
1:      cp15_write CLEAN_INVALIDATE_DCACHE_LINE, r0
        cmp     r0, r11
        add     r0, r0, r2
        bne     1b

2:      cp15_write DATA_BARRIER, r10
        cp15_write INVALIDATE_ICACHE, r10
        cp15_write DATA_BARRIER, r10
        cp15_write INSTRUCTION_BARRIER, r10
        return
end_routine

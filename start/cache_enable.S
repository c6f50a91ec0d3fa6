@ Turning the caches on: caches_enable and the routines of the enable slots.

#include "start/assembly.inc"

/* Short-descriptor sections, all in domain 0. */
#define SECTION_SHIFT 20
#define SECTION_TYPE 0x002
#define SECTION_BUFFERABLE 0x004
#define SECTION_CACHEABLE 0x008
#define SECTION_BIT_4 0x010             /* Must be set on the older cores; execute-never on ARMv7. */
#define SECTION_FULL_ACCESS 0xc00
#define CACHE_FLAGS_V7 (SECTION_TYPE | SECTION_BUFFERABLE | SECTION_CACHEABLE)
#define CACHE_FLAGS_V4 (CACHE_FLAGS_V7 | SECTION_BIT_4)

#define SECTION_MAP_ALIGN_SHIFT 14
#define WINDOW_ALIGN_SHIFT 18

#define DACR_ALL_MANAGER 0xffffffff
#define DACR_DOMAIN_0_CLIENT 0xfffffffd
#define TTBCR_N 0x07
#define TTBCR_PD0 0x10
#define TTBCR_EAE 0x80000000

/* Protection region 7 alone, over the whole address space. */
#define MPU_REGION_4G_ENABLED 0x3f
#define MPU_REGION_7_BIT 0x80
#define MPU_REGION_7_FULL_ACCESS 0xc000

#define MOV_R0_R0 0xe1a00000

        .section .start.cache_enable, "ax", %progbits
        .balign 4

@ Turns the caches on, with the MMU and a flat section_map where the core has one.
@ In: r4 = kernel_destination, bit 0 clear.  Changes: r0-r3, r6, r9-r12, lr, flags.
routine caches_enable
        mov     r3, #ENABLE_SLOT
        b       cpu_cache_op_dispatch
end_routine

@ Protection unit with separate instruction and data sides.  Changes: r0.
routine mpu_v4_enable
        mov     r0, #MPU_REGION_4G_ENABLED
        cp15_write MPU_DATA_REGION_7, r0
        cp15_write MPU_INSTRUCTION_REGION_7, r0
        mov     r0, #MPU_REGION_7_BIT
        cp15_write MPU_DATA_CACHEABLE, r0
        cp15_write MPU_INSTRUCTION_CACHEABLE, r0
        cp15_write MPU_BUFFERABLE, r0
        mov     r0, #MPU_REGION_7_FULL_ACCESS
        cp15_write MPU_INSTRUCTION_ACCESS, r0
        cp15_write MPU_DATA_ACCESS, r0

        mov     r0, #0
        cp15_write DRAIN_WRITE_BUFFER, r0
        cp15_write INVALIDATE_ICACHE, r0
        cp15_write INVALIDATE_DCACHE, r0
        cp15_read SCTLR, r0
        orr     r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W | SCTLR_D
        orr     r0, r0, #SCTLR_I
        cp15_write SCTLR, r0
        mov     r0, #0
        cp15_write INVALIDATE_ICACHE, r0
        cp15_write INVALIDATE_DCACHE, r0
        return
end_routine

@ Protection unit with one set of regions and one cache.  Changes: r0.
routine mpu_v3_enable
        mov     r0, #MPU_REGION_4G_ENABLED
        cp15_write MPU_DATA_REGION_7, r0
        mov     r0, #MPU_REGION_7_BIT
        cp15_write MPU_DATA_CACHEABLE, r0
        cp15_write MPU_BUFFERABLE, r0
        mov     r0, #MPU_REGION_7_FULL_ACCESS
        cp15_write MPU_DATA_ACCESS, r0

        mov     r0, #0
        cp15_write FLUSH_CACHE, r0
        cp15_read SCTLR, r0
        orr     r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W
        cp15_write SCTLR, r0
        mov     r0, #0
        cp15_write FLUSH_CACHE, r0
        return
end_routine

@ Maps all 4 GiB one to one. Cacheable are the 256 MiB window that starts at the map, and the two
@ sections from start_recheck_placement on, below which nothing runs with the MMU on.
@ In: r4 = kernel_destination, r6 = cache flags.  Out: r3 = section_map.
@ Changes: r0-r3, r9, r10, flags.
routine build_section_map
        sub     r3, r4, #SECTION_MAP_SIZE
        lsr     r3, r3, #SECTION_MAP_ALIGN_SHIFT
        lsl     r3, r3, #SECTION_MAP_ALIGN_SHIFT
        lsr     r9, r3, #WINDOW_ALIGN_SHIFT
        lsl     r9, r9, #WINDOW_ALIGN_SHIFT
        add     r10, r9, #WINDOW_SIZE

        mov     r0, r3
        mov     r1, #0
1:      orr     r2, r1, #SECTION_FULL_ACCESS
        cmp     r1, r9
        cmphs   r10, r1
        orrhi   r2, r2, r6
        orrls   r2, r2, #SECTION_TYPE | SECTION_BIT_4
        str     r2, [r0], #4
        adds    r1, r1, #1 << SECTION_SHIFT
        bcc     1b

        run_address r0, start_recheck_placement
        lsr     r0, r0, #SECTION_SHIFT
        orr     r2, r6, r0, lsl #SECTION_SHIFT
        orr     r2, r2, #SECTION_FULL_ACCESS
        add     r0, r3, r0, lsl #2
        str     r2, [r0]
        adds    r2, r2, #1 << SECTION_SHIFT
        strcc   r2, [r0, #4]                    @ The last section has none after it.
        return
end_routine

@ ARMv6: selects the unaligned access model and runs on into mmu_v4_enable.
routine mmu_v6_enable
        cp15_read SCTLR, r0
        bic     r0, r0, #SCTLR_A
        orr     r0, r0, #SCTLR_U
        cp15_write SCTLR, r0
end_routine

@ ARMv4 and ARMv5 with an MMU.  Changes: r0-r3, r6, r9, r10, r12, lr, flags.
routine mmu_v4_enable
        mov     r12, lr
        mov     r6, #CACHE_FLAGS_V4
        bl      build_section_map
        mov     r0, #0
        cp15_write DRAIN_WRITE_BUFFER, r0
        cp15_write INVALIDATE_TLB, r0
        cp15_read SCTLR, r0
        orr     r0, r0, #SCTLR_I | SCTLR_RR
        orr     r0, r0, #SCTLR_P | SCTLR_D
        bl      mmu_enable_tail
        mov     r0, #0
        cp15_write INVALIDATE_TLB, r0
        return  through=r12
end_routine

@ FA526.  Changes: r0-r3, r6, r9, r10, r12, lr, flags.
routine mmu_fa526_enable
        mov     r12, lr
        mov     r6, #CACHE_FLAGS_V4
        bl      build_section_map
        mov     r0, #0
        cp15_write INVALIDATE_BOTH_CACHES, r0
        cp15_write DRAIN_WRITE_BUFFER, r0
        cp15_write INVALIDATE_TLB, r0
        cp15_read SCTLR, r0
        orr     r0, r0, #SCTLR_I
        bl      mmu_enable_tail
        mov     r0, #0
        cp15_write INVALIDATE_TLB, r0
        return  through=r12
end_routine

@ ARMv7. Without a virtual memory system only the caches go on.
@ Changes: r0-r3, r6, r9-r12, lr, flags.
routine mmu_v7_enable
        allow_cp15_barriers r0, SCTLR
        mov     r12, lr
        cp15_read ID_MMFR0, r11
        ands    r11, r11, #ID_MMFR0_VMSA_MASK
        movne   r6, #CACHE_FLAGS_V7
        blne    build_section_map

        mov     r2, #0
        cp15_write DATA_BARRIER, r2
        cmp     r11, #0
        cp15_write INVALIDATE_TLB, r2, ne
        cp15_read SCTLR, r0
        bic     r0, r0, #SCTLR_TRE
        bic     r0, r0, #SCTLR_A
        orr     r0, r0, #SCTLR_I | SCTLR_RR
        orr     r0, r0, #SCTLR_C | SCTLR_W | SCTLR_P | SCTLR_CP15BEN
        orr     r0, r0, #SCTLR_U
        beq     1f

        orr     r0, r0, #SCTLR_M
        cp15_read TTBCR, r6
        bic     r6, r6, #TTBCR_EAE
        bic     r6, r6, #TTBCR_N | TTBCR_PD0
        mov     r1, #DACR_DOMAIN_0_CLIENT       @ Only a client is held to execute-never.
        cp15_write TTBR0, r3
        cp15_write DACR, r1
        cp15_write TTBCR, r6

1:      cp15_write INSTRUCTION_BARRIER, r2
        cp15_write SCTLR, r0
        cp15_read SCTLR, r0
        cp15_write INSTRUCTION_BARRIER, r2
        return  through=r12
end_routine

@ Turns the MMU, the data cache and the write buffer on, on a core without barriers.
@ In: r0 = the rest of the new SCTLR, r3 = section_map.  Changes: r0, r1.
routine mmu_enable_tail
        orr     r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W
        mov     r1, #DACR_ALL_MANAGER
        cp15_write TTBR0, r3
        cp15_write DACR, r1

        @ One cache line holds the switch and what follows it, and the return depends on the value
        @ read back, so nothing is fetched while the change is under way.
        .balignl 32, MOV_R0_R0
        .global mmu_enable_switch
mmu_enable_switch:
        cp15_write SCTLR, r0
        cp15_read SCTLR, r0
        sub     pc, lr, r0, lsr #32
end_routine

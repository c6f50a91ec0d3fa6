@ Turning the caches off: caches_disable and the routines of the disable slots, each of which
@ changes r0 alone.

#include "start/assembly.inc"

@ Clears bits of SCTLR.  Out: r0 = 0, the operand of the maintenance operations that follow.
.macro switch_off bits:vararg
        cp15_read SCTLR, r0
        bic     r0, r0, #\bits
        cp15_write SCTLR, r0
        mov     r0, #0
.endm

        .section .start.cache_disable, "ax", %progbits
        .balign 4

@ Turns the MMU or protection unit and the data cache off. The instruction cache may stay on.
@ Changes: r0-r3, r9, r12, flags.
routine caches_disable
        mov     r3, #DISABLE_SLOT
        b       cpu_cache_op_dispatch
end_routine

routine mpu_v4_disable
        switch_off SCTLR_M | SCTLR_C | SCTLR_W
        cp15_write DRAIN_WRITE_BUFFER, r0
        cp15_write INVALIDATE_DCACHE, r0
        cp15_write INVALIDATE_ICACHE, r0
        return
end_routine

routine mpu_v3_disable
        switch_off SCTLR_M | SCTLR_C | SCTLR_W
        cp15_write FLUSH_CACHE, r0
        return
end_routine

routine mmu_v4_disable
        switch_off SCTLR_M | SCTLR_C | SCTLR_W
        cp15_write INVALIDATE_BOTH_CACHES, r0
        cp15_write INVALIDATE_TLB, r0
        return
end_routine

routine mmu_v7_disable
        switch_off SCTLR_M | SCTLR_C
        cp15_write INVALIDATE_TLB, r0
        cp15_write INVALIDATE_BRANCH_PREDICTOR, r0
        cp15_write DATA_BARRIER, r0
        cp15_write INSTRUCTION_BARRIER, r0
        return
end_routine

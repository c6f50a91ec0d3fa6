@ Where the UEFI stub, with boot services gone, joins the boot-loader path.

#include "start/assembly.inc"

        .section .start.uefi_reentry, "ax", %progbits
        .balign 4

@ There is no placement test: the stub has reserved the destination. Does not return.
@ In (uefi_reentry_registers): r0 = kernel_destination, r1 = device tree, r2 = its totalsize.
routine start_from_uefi
        mov     r4, r0
        mov     r8, r1
        mov     r5, r2

        mrs     r6, cpsr
        msr     spsr_cxsf, r6
        and     r6, r6, #PSR_MODE_MASK
        cmp     r6, #PSR_MODE_HYP
        bne     1f
        allow_cp15_barriers r0, HSCTLR

        @ The firmware loaded this code through the cache, and it turns the cache off under itself.
1:      run_address r0, cpu_cache_op_dispatch
        adr     r1, .Lcode_end
        bl      caches_clean_range

        cmp     r6, #PSR_MODE_HYP
        bne     .Lnot_hyp
        cp15_read HSCTLR, r1
        tst     r1, #SCTLR_M
        beq     .Lhyp_mmu_off

        @ Stay in HYP mode, where the firmware's translation keeps the caches working.
        bic     r1, r1, #SCTLR_TE
        cp15_write HSCTLR, r1
        run_address r0, handoff_hyp_vectors
        cp15_write HVBAR, r0
        armv7   isb
        b       .Ljoin

        @ caches_enable serves SVC mode, so go there and keep a way back.
.Lhyp_mmu_off:
        mov     r9, r4
        bl      prepare_hyp_mode
        enter_svc_mode
        mov     r0, #PSR_MODE_HYP
        msr     spsr_cxsf, r0
        orr     r4, r9, #CACHES_DEFERRED_BIT
        b       .Ljoin

.Lnot_hyp:
        cp15_read SCTLR, r1
        tst     r1, #SCTLR_M
        orreq   r4, r4, #CACHES_DEFERRED_BIT

.Ljoin: mov     r0, r8
        add     r1, r8, r5
        bl      caches_clean_range
        run_address r0, startup_stack_top
        mov     sp, r0
        mov     r7, #MACHINE_NUMBER_NONE
        b       start_fixup_and_unpack
.Lcode_end:
end_routine

@ The last instructions before the kernel.

#include "start/assembly.inc"

        .section .start.handoff, "ax", %progbits

@ With HVBAR here, an hvc from any mode enters the kernel in HYP mode.
        .balign VECTOR_ALIGN
routine handoff_hyp_vectors
        spin                                    @ not used
        spin                                    @ undefined instruction
        b       hyp_mmu_off_then_handoff        @ hvc in HYP mode
        spin                                    @ prefetch abort
        spin                                    @ data abort
        b       kernel_handoff                  @ Hyp Trap: hvc in another mode
        spin                                    @ IRQ
        spin                                    @ FIQ
end_routine

@ Out (kernel_handoff_registers): r0 = 0, r1 = machine number, r2 = handoff_params.
routine kernel_handoff
        mov     r0, #0
        mov     r1, r7
        mov     r2, r8
        mov     pc, r4
end_routine

@ The hand-off of a run that stayed in HYP mode, under the firmware's translation.
routine hyp_mmu_off_then_handoff
        cp15_read HSCTLR, r0
        bic     r0, r0, #SCTLR_M | SCTLR_C
        cp15_write HSCTLR, r0
        armv7   isb
        b       kernel_handoff
end_routine

@ The least hypervisor that lets the start-up code work in SVC mode and still enter the kernel in
@ HYP mode. None of it uses a stack.

#include "start/assembly.inc"

#define HYPERCALL_SET_VECTOR_BASE 0
#define HYPERCALL_CONTINUE_AT 1
#define HYPERCALL_BAD_CALL 0x0badca11

#define HDCR_HPMN 0x1f
#define ICC_HSRE_SRE (1 << 0)
#define ICC_HSRE_ENABLE (1 << 3)

        .section .text.hyp_stub, "ax", %progbits

        .balign VECTOR_ALIGN
routine hyp_service_vectors
        spin                                    @ not used
        spin                                    @ undefined instruction
        spin                                    @ hvc in HYP mode
        spin                                    @ prefetch abort
        spin                                    @ data abort
        b       hypercall_dispatch              @ Hyp Trap: hvc in another mode
        spin                                    @ IRQ
        spin                                    @ FIQ
end_routine

@ In HYP mode, installs the stub and makes HYP mode invisible from below; else does nothing.
@ Changes: r4, r7, flags.
routine prepare_hyp_mode
        mrs     r4, cpsr
        and     r4, r4, #PSR_MODE_MASK
        cmp     r4, #PSR_MODE_HYP
        return  ne

        adr     r7, hyp_service_vectors
        cp15_write HVBAR, r7
        mov     r4, #0
        cp15_write HCR, r4
        cp15_write HCPTR, r4
        cp15_write HSTR, r4
        cp15_write HSCTLR, r4
        cp15_read HDCR, r7
        and     r7, r7, #HDCR_HPMN
        cp15_write HDCR, r7

        cp15_read SCTLR, r7
        orr     r7, r7, #SCTLR_CP15BEN
        bic     r7, r7, #SCTLR_ITD | SCTLR_SED
        bic     r7, r7, #SCTLR_WXN | SCTLR_UWXN
        cp15_write SCTLR, r7

        cp15_read MIDR, r7
        cp15_write VPIDR, r7
        cp15_read MPIDR, r7
        cp15_write VMPIDR, r7

        cp15_read ID_PFR1, r7
        tst     r7, #ID_PFR1_GIC_MASK
        return  eq
        cp15_read ICC_HSRE, r7
        orr     r7, r7, #ICC_HSRE_SRE | ICC_HSRE_ENABLE
        cp15_write ICC_HSRE, r7
        armv7   isb
        cp15_read ICC_HSRE, r7
        tst     r7, #ICC_HSRE_SRE               @ A higher level may refuse the interface.
        cp15_write ICH_HCR, r4, ne
        return
end_routine

@ Serves a hypercall, in HYP mode.
@ In: r0 = service, r1 = its argument.  Out: r0 = 0, or HYPERCALL_BAD_CALL.
routine hypercall_dispatch
        cmp     r0, #HYPERCALL_CONTINUE_AT
        armv7   bxeq r1
        cmp     r0, #HYPERCALL_SET_VECTOR_BASE
        cp15_write HVBAR, r1, eq
        armv7   movwne r0, #HYPERCALL_BAD_CALL & 0xffff
        armv7   movtne r0, #HYPERCALL_BAD_CALL >> 16
        armv7   eret
end_routine

@ In: r0 = the new HVBAR.  Changes: r0, r1.
routine hypercall_set_vector_base
        mov     r1, r0
        mov     r0, #HYPERCALL_SET_VECTOR_BASE
        armv7   hvc 0
        return
end_routine

@ In: r0 = where to go on in HYP mode. Does not return.
routine hypercall_continue_at
        mov     r1, r0
        mov     r0, #HYPERCALL_CONTINUE_AT
        armv7   hvc 0
end_routine

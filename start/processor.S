@ The register reads of include/processor.h.

#include "start/assembly.inc"

.macro cp15_reader name, register:vararg
routine \name
        cp15_read \register, r0
        return
end_routine
.endm

        .section .text.processor, "ax", %progbits
        .balign 4

routine read_cpsr
        mrs     r0, cpsr
        return
end_routine

        cp15_reader read_sctlr, SCTLR
        cp15_reader read_hsctlr, HSCTLR
        cp15_reader read_id_mmfr0, ID_MMFR0

// ARM status and system registers by name, for assembly and C++ alike.
#pragma once

// CPSR and SPSR.
#define PSR_MODE_MASK 0x1f
#define PSR_MODE_SVC 0x13
#define PSR_MODE_HYP 0x1a
#define PSR_PRIVILEGED_BITS 0x03  // Both clear in user mode alone.
#define PSR_F (1 << 6)
#define PSR_I (1 << 7)
#define PSR_A (1 << 8)

// SCTLR. HSCTLR has M, C, CP15BEN and TE in the same places.
#define SCTLR_M (1 << 0)        // MMU or protection unit
#define SCTLR_A (1 << 1)        // alignment checking
#define SCTLR_C (1 << 2)        // data cache
#define SCTLR_W (1 << 3)        // write buffer
#define SCTLR_P (1 << 4)        // 32-bit exception handlers
#define SCTLR_D (1 << 5)        // 32-bit data addresses, up to ARMv6
#define SCTLR_CP15BEN (1 << 5)  // barriers through CP15, from ARMv7
#define SCTLR_ITD (1 << 7)      // IT instruction disabled
#define SCTLR_SED (1 << 8)      // SETEND instruction disabled
#define SCTLR_I (1 << 12)       // instruction cache
#define SCTLR_RR (1 << 14)      // round-robin replacement
#define SCTLR_WXN (1 << 19)     // writable memory is execute-never
#define SCTLR_UWXN (1 << 20)    // the same for what user mode can write
#define SCTLR_U (1 << 22)       // ARMv6 unaligned access model
#define SCTLR_TRE (1 << 28)     // TEX remap
#define SCTLR_TE (1 << 30)      // exceptions are taken in Thumb state

// Fields of the identification registers.
#define ID_MMFR0_VMSA_MASK 0xf
#define ID_MMFR1_L1_HARVARD_MASK (0xf << 16)
#define ID_PFR1_GIC_MASK 0xf0000000

// The processor registers that compiled code reads. The host tests script them.
#pragma once

#include <cstdint>

#include "arm_registers.h"

extern "C" {
uint32_t read_cpsr();
uint32_t read_sctlr();
uint32_t read_hsctlr();
uint32_t read_id_mmfr0();
}

struct processor_state {
    uint32_t cpsr;
    uint32_t control;  // The control register that governs the mode: HSCTLR or SCTLR.
};

constexpr bool is_hyp_mode(uint32_t cpsr) {
    return (cpsr & PSR_MODE_MASK) == PSR_MODE_HYP;
}

inline processor_state read_processor_state() {
    const uint32_t cpsr = read_cpsr();
    return {cpsr, is_hyp_mode(cpsr) ? read_hsctlr() : read_sctlr()};
}

// The built-in kernel: it reports what it was handed, and stops.

#include <cstdint>

#include <libfdt.h>

#include "image_layout.h"
#include "kernel/checksum.h"
#include "kernel/pci_report.h"
#include "kernel/serial.h"
#include "kernel/uefi_report.h"
#include "processor.h"

extern "C" const uint8_t kernel_start[];
extern "C" const uint32_t kernel_size;

namespace {

const char* mode_name(uint32_t cpsr) {
    if (is_hyp_mode(cpsr)) return "HYP";
    return (cpsr & PSR_MODE_MASK) == PSR_MODE_SVC ? "SVC" : "other";
}

const char* on_or_off(uint32_t bit) {
    return bit != 0 ? "on" : "off";
}

}  // namespace

extern "C" void kernel_main(uint32_t r0, uint32_t machine_number, const void* handoff_params) {
    const processor_state state = read_processor_state();
    report("entered address=%#p r0=%#x r1=%#x r2=%#p", kernel_start, r0, machine_number,
           handoff_params);
    report("processor mode=%s cpsr=%#x mmu=%s dcache=%s", mode_name(state.cpsr), state.cpsr,
           on_or_off(state.control & SCTLR_M), on_or_off(state.control & SCTLR_C));
    report("self bytes=%u adler32=%#x", kernel_size, checksum({kernel_start, kernel_size}));
    if (machine_number == MACHINE_NUMBER_NONE && fdt_check_header(handoff_params) == 0) {
        report_uefi_handoff(handoff_params);
        report_pci_bridges();
    }
    report("done");
}

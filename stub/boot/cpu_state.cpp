#include "stub/boot/cpu_state.h"

#include "kernel_tables.h"
#include "processor.h"
#include "stub/runtime/configuration_table.h"
#include "stub/runtime/console.h"
#include "stub/runtime/firmware.h"

namespace {

// ID_MMFR0's VMSA field is signed, so the values above 7 are below all of these.
constexpr uint32_t VMSA_WITH_LPAE = 5;
constexpr uint32_t VMSA_HIGHEST = 7;

cpu_state_record* cpu_state_table = nullptr;

bool has_lpae() {
    const uint32_t vmsa = read_id_mmfr0() & ID_MMFR0_VMSA_MASK;
    return vmsa >= VMSA_WITH_LPAE && vmsa <= VMSA_HIGHEST;
}

}  // namespace

EFI_STATUS record_cpu_state_and_check_lpae() {
    const processor_state state = read_processor_state();
    stub_log(SEVERITY_INFO "Entering in %s mode with MMU %sabled\n",
             is_hyp_mode(state.cpsr) ? "HYP" : "SVC",
             (state.control & SCTLR_M) != 0 ? "en" : "dis");

    EFI_STATUS status = allocate_pool(EfiLoaderData, sizeof *cpu_state_table, &cpu_state_table);
    if (status != EFI_SUCCESS) {
        return log_failure(status, SEVERITY_ERROR "ERROR: allocate_pool() failed\n");
    }
    cpu_state_table->entry_cpsr = state.cpsr;
    cpu_state_table->entry_control = state.control;

    status = install_table(CPU_STATE_RECORD_GUID, cpu_state_table);
    if (status != EFI_SUCCESS) {
        stub_log(SEVERITY_ERROR "ERROR: install_configuration_table() failed\n");
        free_pool(cpu_state_table);
        return status;
    }

    if (!has_lpae()) {
        stub_log(SEVERITY_ERROR "ERROR: This LPAE kernel is not supported by your CPU\n");
        withdraw_table(CPU_STATE_RECORD_GUID, cpu_state_table);
        return EFI_UNSUPPORTED;
    }
    return EFI_SUCCESS;
}

void record_cpu_state_at_exit() {
    const processor_state state = read_processor_state();
    cpu_state_table->exit_cpsr = state.cpsr;
    cpu_state_table->exit_control = state.control;
}

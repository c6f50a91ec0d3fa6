#include "tests/host/support/stand_ins.h"

#include <csetjmp>

#include <gtest/gtest.h>

#include "decompress/character_output.h"
#include "decompress/reports.h"
#include "processor.h"
#include "stub/boot/entry.h"
#include "tests/host/support/scripted_firmware.h"

namespace {

std::jmp_buf instead_of_never_returning;
kernel_entry last_entry;
std::string character_output;

}  // namespace

processor_registers scripted_processor;
unaligned<uint32_t> inflated_size_trailer{21'578'588};
pointer_table_words pointer_table;

uint32_t read_cpsr() {
    return scripted_processor.cpsr;
}

uint32_t read_sctlr() {
    return scripted_processor.sctlr;
}

uint32_t read_hsctlr() {
    EXPECT_TRUE(is_hyp_mode(scripted_processor.cpsr)) << "an undefined instruction in this mode";
    return scripted_processor.hsctlr;
}

uint32_t read_id_mmfr0() {
    return scripted_processor.id_mmfr0;
}

void start_from_uefi(uintptr_t kernel_destination, const void* tree, uint32_t tree_bytes) {
    last_entry = {kernel_destination, tree, tree_bytes};
    std::longjmp(instead_of_never_returning, 1);
}

boot_outcome boot() {
    if (setjmp(instead_of_never_returning) != 0) {
        EXPECT_TRUE(scripted_firmware::current().exited);
        return {EFI_SUCCESS, last_entry};
    }
    scripted_firmware& firmware = scripted_firmware::current();
    const EFI_STATUS status = uefi_boot_entry(firmware.image_handle, &firmware.system_table);
    EXPECT_NE(status & EFI_ERROR_BIT, 0U) << "the entry returned without an error";
    return {status, {}};
}

decompressor_memory::decompressor_memory() {
    arena_start = reinterpret_cast<uintptr_t>(arena.data());
    arena_end = arena_start + ARENA_SIZE;
    pointer_table = {
        nullptr,    &arena_cursor,     nullptr,      &arena_live_count, &crc32_lookup_table,
        &arena_end, halt_with_message, &output_base, &machine_number,   &arena_start};
}

void emit_character(char character) {
    character_output += character;
}

void spin_for_ever() {
    std::longjmp(instead_of_never_returning, 1);
}

std::string output_of(const std::function<void()>& action) {
    character_output.clear();
    if (setjmp(instead_of_never_returning) != 0) return character_output + "<halted>";
    action();
    return character_output;
}

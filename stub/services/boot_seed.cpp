#include "stub/services/boot_seed.h"

#include <cstring>

#include "kernel_tables.h"
#include "stub/runtime/configuration_table.h"
#include "stub/runtime/console.h"
#include "stub/runtime/firmware.h"
#include "uefi/rng.h"

namespace {

constexpr uint32_t FRESH_SEED_BYTES = 32;
constexpr uint32_t LONGEST_KEPT_SEED = 512;

void wipe(void* secret, size_t bytes) {
    memset(secret, 0, bytes);
    asm volatile("" : : "r"(secret) : "memory");  // As if read: the zeros are no dead stores.
}

EFI_STATUS draw_fresh_seed(EFI_RNG_PROTOCOL* rng, uint8_t* seed) {
    const EFI_STATUS status = rng->GetRNG(rng, &EFI_RNG_ALGORITHM_RAW, FRESH_SEED_BYTES, seed);
    return status == EFI_UNSUPPORTED ? rng->GetRNG(rng, nullptr, FRESH_SEED_BYTES, seed) : status;
}

EFI_STATUS replace_seed(EFI_RNG_PROTOCOL* rng, boot_seed_record* old) {
    const uint32_t kept =
        old != nullptr && old->seed_length <= LONGEST_KEPT_SEED ? old->seed_length : 0;
    const size_t record_bytes = sizeof(boot_seed_record) + FRESH_SEED_BYTES + kept;

    boot_seed_record* record = nullptr;
    EFI_STATUS status = allocate_pool(EfiACPIReclaimMemory, record_bytes, &record);
    if (status != EFI_SUCCESS) {
        return log_failure(status,
                           SEVERITY_WARNING "WARNING: Failed to allocate memory for RNG seed.\n");
    }

    status = draw_fresh_seed(rng, record->seed_data);
    if (status == EFI_SUCCESS) {
        record->seed_length = FRESH_SEED_BYTES + kept;
        if (kept > 0) memcpy(record->seed_data + FRESH_SEED_BYTES, old->seed_data, kept);
        status = install_table(BOOT_SEED_RECORD_GUID, record);
    }

    if (status != EFI_SUCCESS) {
        wipe(record, record_bytes);
        free_pool(record);
        stub_log(SEVERITY_WARNING "WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL\n");
    } else if (kept > 0) {
        wipe(old->seed_data, kept);
        free_pool(old);
    }
    return status;
}

}  // namespace

EFI_STATUS publish_boot_seed() {
    EFI_RNG_PROTOCOL* rng = nullptr;
    EFI_STATUS status = locate_protocol(EFI_RNG_PROTOCOL_GUID, &rng);
    if (status != EFI_SUCCESS) return status;

    auto* old = static_cast<boot_seed_record*>(firmware_table_by_guid(BOOT_SEED_RECORD_GUID));
    status = replace_seed(rng, old);
    if (status != EFI_SUCCESS && old != nullptr) {
        stub_log(SEVERITY_WARNING "WARNING: Retaining bootloader-supplied seed only");
    }
    return status;
}

EFI_STATUS draw_random_bytes(uint32_t count, uint8_t* buffer) {
    EFI_RNG_PROTOCOL* rng = nullptr;
    const EFI_STATUS status = locate_protocol(EFI_RNG_PROTOCOL_GUID, &rng);
    return status == EFI_SUCCESS ? rng->GetRNG(rng, nullptr, count, buffer) : status;
}

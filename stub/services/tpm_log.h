#pragma once

// Copies the firmware's TPM event log into a tpm_log_record, which outlives boot services. Without
// a TPM, or on any failure, there is no record.
void copy_tpm_event_log();

#pragma once

enum secure_boot_state {
    SECURE_BOOT_UNKNOWN = 1,
    SECURE_BOOT_OFF = 2,
    SECURE_BOOT_ON = 3,
};

// Prints a message for every state but SECURE_BOOT_OFF.
secure_boot_state query_secure_boot_state();

#pragma once

#include "uefi/base.h"

// Not a protocol: the tag that firmware puts on the handles of its console-output devices.
constexpr EFI_GUID EFI_CONSOLE_OUT_DEVICE_GUID = guid("d3b36f2c-d551-11d4-9a46-0090273fc14d");

struct EFI_INPUT_KEY {
    uint16_t ScanCode;
    char16_t UnicodeChar;
};

struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
    unused_slot Reset;
    EFI_STATUS (*ReadKeyStroke)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key);
    EFI_EVENT WaitForKey;
};

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
    unused_slot Reset;
    EFI_STATUS (*OutputString)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const char16_t* String);
};

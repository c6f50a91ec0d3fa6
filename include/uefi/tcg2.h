// The TCG2 protocol and the event log that it hands out. Log entries follow each other without
// padding, so every record here is packed.
#pragma once

#include "uefi/base.h"

constexpr EFI_GUID EFI_TCG2_PROTOCOL_GUID = guid("607f766c-7455-42be-930b-e4d76db2720f");
constexpr EFI_GUID EFI_TCG2_FINAL_EVENTS_TABLE_GUID = guid("1e2ed096-30e2-4254-bd89-863bbef82325");

enum EFI_TCG2_EVENT_LOG_FORMAT : uint32_t {
    EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 = 1,
    EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 = 2,
};

struct EFI_TCG2_PROTOCOL {
    unused_slot GetCapability;
    EFI_STATUS (*GetEventLog)(EFI_TCG2_PROTOCOL* This, EFI_TCG2_EVENT_LOG_FORMAT EventLogFormat,
                              EFI_PHYSICAL_ADDRESS* EventLogLocation,
                              EFI_PHYSICAL_ADDRESS* EventLogLastEntry, BOOLEAN* EventLogTruncated);
};

constexpr uint32_t EV_NO_ACTION = 3;

// Every entry of a TCG 1.2 log, and the first of a TCG 2 log. The event data follows.
struct [[gnu::packed]] TCG_PCR_EVENT {
    uint32_t PCRIndex;
    uint32_t EventType;
    std::array<uint8_t, 20> Digest;
    uint32_t EventSize;
};
static_assert(sizeof(TCG_PCR_EVENT) == 0x20);

// The event data of a TCG 2 log's first entry. One digest size for each algorithm follows.
struct [[gnu::packed]] TCG_EfiSpecIdEvent {
    std::array<char, 16> signature;
    uint32_t platformClass;
    uint8_t specVersionMinor, specVersionMajor, specErrata, uintnSize;
    uint32_t numberOfAlgorithms;
};
static_assert(sizeof(TCG_EfiSpecIdEvent) == 0x1c);

struct [[gnu::packed]] TCG_EfiSpecIdEventAlgorithmSize {
    uint16_t algorithmId;
    uint16_t digestSize;
};

// Every later entry. The digests follow, each behind its 16-bit algorithm id, and then a 32-bit
// EventSize and the event data.
struct [[gnu::packed]] TCG_PCR_EVENT2 {
    uint32_t PCRIndex;
    uint32_t EventType;
    uint32_t DigestCount;
};

// The events follow as TCG_PCR_EVENT2 entries.
struct [[gnu::packed]] EFI_TCG2_FINAL_EVENTS_TABLE {
    uint64_t Version;
    uint64_t NumberOfEvents;
};

// The option table and the help table: every option's name, identifier, class and argument kinds.
#pragma once

#include <cstdint>
#include <span>

#include "flash/base/command_ids.h"

// Argument spec: low nibble = argument count n (0..3); nibble i (i = 1..n) describes argument i.
enum ArgumentKind : uint32_t { kArgNumber = 0, kArgFile = 1, kArgString = 2 };
inline constexpr uint32_t kArgKindMask = 0x3;
inline constexpr uint32_t kArgFileWrite = 0x4;        // files: "w" instead of "r"
inline constexpr uint32_t kArgBinaryOrDecimal = 0x8;  // files: "b"; numbers: decimal

struct CommandTableEntry {
    uint32_t identifier;
    uint32_t argumentSpec;
    char name[20];
};

struct HelpEntry {
    uint32_t identifier;
    const char* text;
    uint8_t lineCount;
    uint8_t advancedOnly;
};

std::span<const HelpEntry> HelpTable();

// The identifier of the first row named exactly so, cmd::kInvalid if none (the terminator row
// counts as none).
uint32_t LookupOption(const char* name);
const CommandTableEntry* FindCommandEntry(uint32_t identifier);
// The text of the first help row with that identifier, or "".
const char* HelpText(uint32_t identifier);

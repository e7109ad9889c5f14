// The chip name of an adapter for messages.
#pragma once

#include <cstdint>

#include "flash/facts/chip_table.h"

struct AdapterRecord;

// The chip table's name ("T420E(B1)"); an unknown chip reads "unknown chip (PCI device 0x0070,
// revision 0x03)" so the administrator can look it up.
const char* ChipName(const AdapterRecord* adapter);

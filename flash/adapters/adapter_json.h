// How a controller's identity reads in the machine-readable output: its number, chip name and
// PCI address, written the same way by every command that names a controller.
#pragma once

#include <cstdint>

#include "common/json_writer.h"

struct AdapterRecord;

// "pci_address": {"text": "00:02:00:00", "segment": 0, "bus": 2, "device": 0, "function": 0}
void WritePciAddress(JsonWriter* out, const AdapterRecord& adapter);
// "number", "chip" and "pci_address" as members of the object being written.
void WriteAdapterIdentity(JsonWriter* out, uint32_t number, const AdapterRecord& adapter);

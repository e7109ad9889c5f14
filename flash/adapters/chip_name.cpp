#include "flash/adapters/chip_name.h"

#include <cstdio>

#include "flash/adapters/adapter_list.h"

const char* ChipName(const AdapterRecord* adapter) {
    if (!adapter) return "";
    if (const char* name = ChipStepName(adapter->pciDeviceId, adapter->pciRevision)) return name;
    static char unknown[64];
    std::snprintf(unknown, sizeof unknown, "unknown chip (PCI device 0x%04X, revision 0x%02X)",
                  adapter->pciDeviceId, adapter->pciRevision);
    return unknown;
}

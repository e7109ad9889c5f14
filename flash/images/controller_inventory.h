// Everything the monitoring wants to know of one controller, read without selecting it: whether
// it runs its firmware, the versions in its flash, its addresses and its links.
#pragma once

#include <cstdint>

#include "common/json_writer.h"
#include "flash/images/firmware_image.h"
#include "flash/images/listing_facts.h"

struct AdapterRecord;

inline constexpr unsigned kMaxInventoryPhys = 255;  // the page counts its PHYs in one byte

struct ControllerInventory {
    uint32_t number = 0;
    const AdapterRecord* adapter = nullptr;
    bool operational = false;
    FlashVersion firmware;
    uint16_t productId = 0;
    uint16_t nvdataVersion = 0;
    FlashVersion x86;
    FlashVersion efi;
    bool haveSasAddress = false;
    SasAddress sasAddress{};
    bool havePhys = false;
    unsigned phyCount = 0;
    uint8_t linkRates[kMaxInventoryPhys] = {};
};

// A controller that does not answer its IOC facts is not operational, and nothing more is asked
// of it: every other request would fail the same way.
void ReadControllerInventory(ControllerInventory* inventory, uint16_t* iocStatus,
                             uint32_t* iocLogInfo);

void WriteControllerInventory(JsonWriter* out, const ControllerInventory& inventory);

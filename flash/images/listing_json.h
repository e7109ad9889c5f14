// The listings' facts as the report writes them: the same facts their text lines are printed
// from.
#pragma once

#include <cstdint>

#include "common/json_writer.h"
#include "flash/images/listing_facts.h"

struct AdapterRecord;

// One -listall row.
struct ListAllRow {
    uint32_t number = 0;
    const AdapterRecord* adapter = nullptr;
    FlashVersion firmware;
    uint16_t nvdataVersion = 0;  // with the firmware
    FlashVersion x86;
    FlashVersion efi;
};

enum class CbbState : uint8_t { kNone, kUnreadable, kInvalid, kPresent };

// The -list page of one controller.
struct ControllerPage {
    uint32_t number = 0;
    const AdapterRecord* adapter = nullptr;
    bool haveSasAddress = false;
    SasAddress sasAddress{};
    bool haveNvdataVersions = false;
    uint16_t nvdataDefault = 0;
    uint16_t nvdataPersistent = 0;
    FlashVersion firmware;
    uint16_t productId = 0;
    CbbState cbb = CbbState::kNone;  // kNone: no common boot block on this chip
    char cbbVersion[64] = {};
    bool haveNvdataIdentity = false;
    uint8_t nvdataVendor[kNvdataVendorIdSize] = {};
    uint8_t nvdataProduct[kNvdataProductIdSize] = {};
    FlashVersion x86;
    FlashVersion alternate;
    FlashVersion efi;
    FlashVersion fcode;
};

// "key": {"state": "present", "version": "01.32.00.00", "parts": [1, 32, 0, 0]}, or "no_image" or
// "unreadable" without a version. format: four %d conversions.
void WriteFlashVersion(JsonWriter* out, const char* key, const FlashVersion& version,
                       const char* format = "%02d.%02d.%02d.%02d");
// "key": {"text": "5000abc-0-0000-0100", "high": ..., "low": ...}, or null when not read.
void WriteSasAddress(JsonWriter* out, const char* key, const SasAddress* address);
void WriteListAllRow(JsonWriter* out, const ListAllRow& row);
void WriteControllerPage(JsonWriter* out, const ControllerPage& page);
// A fixed-width identity field as tessel prints it: the characters up to its end, zero bytes left
// out.
void WriteIdentityText(JsonWriter* out, const uint8_t* characters, size_t count);

// The chips tessel serves: their PCI device ids, the family a firmware image names in its
// ProductId, the chip code of its SeqCodeVersion and the stepping code of each PCI revision.
// tessel, its controller emulator and the image builder all read this one table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// ProductId bits 7-0.
inline constexpr uint8_t kChipFamilyT410 = 1;
inline constexpr uint8_t kChipFamilyT420 = 2;
inline constexpr uint8_t kChipFamilyT470 = 3;
inline constexpr uint8_t kChipFamilyT4x0E = 4;

// SeqCodeVersion bits 23-8, one per family.
inline constexpr uint16_t kChipCodeT410 = 0x0410;
inline constexpr uint16_t kChipCodeT420 = 0x0420;
inline constexpr uint16_t kChipCodeT470 = 0x0470;
inline constexpr uint16_t kChipCodeT4x0E = 0x040E;

// A T470 image with this SeqCodeVersion runs on every T470 revision.
inline constexpr uint32_t kSeqCodeAnyT470Revision = 1;

// SeqCodeVersion bits 7-0 for one PCI revision; written in hex it is also the stepping's name
// ("B1").
struct ChipStepping {
    uint8_t pciRevision;
    uint8_t code;
};

struct ChipFamilyRow {
    uint8_t family;
    const char* name;  // as the revision check names it ("T4x0E")
    uint16_t chipCode;
    std::span<const ChipStepping> steppings;
};

// One row per chip model a user can name ("T420E"). `deviceId` is the even PCI id a BIOS image
// names as primary; `secondDeviceId` is the chip's other id (the odd one, 0x0060 for the T470).
struct ChipModel {
    const char* name;
    uint16_t deviceId;
    uint16_t secondDeviceId;
    uint8_t family;
};

std::span<const ChipModel> ChipModels();

// Null when the name (case-insensitive) or the PCI device id is not a known model.
const ChipModel* FindChipModel(std::string_view name);
const ChipModel* FindChipModelByDevice(uint16_t deviceId);

// Null for a family the table lacks, or a revision its family does not list.
const ChipFamilyRow* FindChipFamily(uint8_t family);
const ChipStepping* FindStepping(const ChipFamilyRow& family, uint8_t pciRevision);

// The SeqCodeVersion tessel expects for an adapter: chip code << 8 | stepping code of the PCI
// revision. False for an unknown device id or an unlisted revision.
bool SeqCodeVersionFor(uint16_t deviceId, uint8_t pciRevision, uint32_t* seqCode);

// The model and stepping ("T420E(B1)"), or null for a device or revision the table lacks.
const char* ChipStepName(uint16_t deviceId, uint8_t pciRevision);

// The RAID-on-chip controllers (the T470).
bool IsRaidOnChip(uint16_t deviceId);

// The devices a BIOS image may be built for: every model's two ids, and 0x005C, a SAS controller
// without a model row (tessel names it by its id and matches no firmware to it).
bool IsBiosImageDevice(uint16_t deviceId);

// The flash regions of a controller in a lab: one binary file per image type, in the order the
// whole flash (image type 10) lays them out.
#pragma once

#include <cstdint>

namespace emu {

constexpr uint8_t kImageTypeFirmware = 1;
constexpr uint8_t kImageTypeBios = 2;
constexpr uint8_t kImageTypeBackup = 5;
constexpr uint8_t kImageTypeOmbra = 9;
constexpr uint8_t kImageTypeComplete = 10;
constexpr uint8_t kImageTypeCommonBootBlock = 11;

struct RegionFile {
    uint8_t imageType;
    const char* fileName;  // relative to the controller's directory
};

constexpr RegionFile kRegionFiles[] = {
    {kImageTypeFirmware, "regions/firmware.bin"},   {kImageTypeBios, "regions/bios.bin"},
    {kImageTypeBackup, "regions/backup.bin"},       {kImageTypeOmbra, "regions/ombra.bin"},
    {kImageTypeCommonBootBlock, "regions/cbb.bin"},
};

// Null for a type without a file.
constexpr const char* RegionFileName(uint8_t imageType) {
    for (const RegionFile& region : kRegionFiles) {
        if (region.imageType == imageType) return region.fileName;
    }
    return nullptr;
}

}  // namespace emu

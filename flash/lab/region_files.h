// The flash regions of a controller in a lab: one binary file per image type, in the order the
// whole flash (image type 10) lays them out.
#pragma once

#include <cstdint>

#include "flash/facts/image_types.h"

namespace emu {

struct RegionFile {
    uint8_t imageType;
    const char* fileName;  // relative to the controller's directory
};

constexpr RegionFile kRegionFiles[] = {
    {MPI_FW_UPLOAD_ITYPE_FW_FLASH, "regions/firmware.bin"},
    {MPI_FW_UPLOAD_ITYPE_BIOS_FLASH, "regions/bios.bin"},
    {MPI_FW_UPLOAD_ITYPE_FW_BACKUP, "regions/backup.bin"},
    {kImageTypeOmbraFirmware, "regions/ombra.bin"},
    {MPI_FW_UPLOAD_ITYPE_COMMON_BOOT_BLOCK, "regions/cbb.bin"},
};

// Null for a type without a file.
constexpr const char* RegionFileName(uint8_t imageType) {
    for (const RegionFile& region : kRegionFiles) {
        if (region.imageType == imageType) return region.fileName;
    }
    return nullptr;
}

}  // namespace emu

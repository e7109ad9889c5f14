// The image types of firmware upload and download requests: the region of a controller's flash a
// request reads or writes. tessel, the controller emulator, the lab's region files and
// tessel-capture all name regions by these.
#pragma once

#include <cstdint>

inline constexpr uint8_t MPI_FW_UPLOAD_ITYPE_FW_FLASH = 0x01;
inline constexpr uint8_t MPI_FW_UPLOAD_ITYPE_BIOS_FLASH = 0x02;  // the boot services region
inline constexpr uint8_t MPI_FW_UPLOAD_ITYPE_FW_BACKUP = 0x05;
inline constexpr uint8_t kImageTypeOmbraFirmware = 0x09;       // the RAID firmware of -fwombra
inline constexpr uint8_t MPI_FW_UPLOAD_ITYPE_COMPLETE = 0x0A;  // the whole flash
inline constexpr uint8_t MPI_FW_UPLOAD_ITYPE_COMMON_BOOT_BLOCK = 0x0B;

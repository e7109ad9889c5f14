// The firmware image as tessel reads it: an MPI_FW_HEADER main image followed by a chain of
// MPI_EXT_IMAGE_HEADER extended images, all little-endian. Every accessor is bounded by the
// image's length; a field past the end reads as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "flash/facts/checksums.h"
#include "flash/facts/chip_table.h"
#include "flash/facts/firmware_format.h"

struct FirmwareImage {
    const uint8_t* data;
    size_t length;
};

uint32_t ImageWord(FirmwareImage image, size_t offset);
uint16_t ImageHalf(FirmwareImage image, size_t offset);
uint8_t ImageByte(FirmwareImage image, size_t offset);

bool HasFirmwareSignatures(FirmwareImage image);
inline uint16_t ImageProductId(FirmwareImage image) {
    return ImageHalf(image, kFwProductIdOffset);
}
inline uint32_t ImageFwVersion(FirmwareImage image) {
    return ImageWord(image, kFwVersionOffset);
}
inline uint32_t ImageFlashLayoutFlags(FirmwareImage image) {
    return ImageWord(image, kFwFlashLayoutFlagsOffset);
}
inline uint8_t ChipFamily(uint16_t productId) {
    return static_cast<uint8_t>(productId & 0xFF);
}
// Product kinds 4, 5 and 7 are integrated RAID firmware.
bool IsIrFirmware(uint16_t productId);

// Print the checksum line ("Checksum Passed" / "Checksum Failed") and answer the sum (0 passed).
uint32_t FirmwareChecksum(const uint8_t* data, size_t length);
uint8_t ByteChecksum(const uint8_t* data, size_t length);

// Visits the extended images from the main header's link. Answers the offset of the first image
// of the wanted type, or 0 when there is none. The walk stays inside the image and ends on a
// link that loops back or leaves it.
size_t FindExtendedImage(FirmwareImage image, uint8_t imageType);

// Whether the extended image at offset is the type 5 image that carries a common boot block.
bool CarriesCommonBootBlock(FirmwareImage image, size_t offset);

struct ChainEntry {
    size_t offset;
    uint32_t size;
    uint8_t type;
};

// The extended images in chain order, checked to hold together: the main image covers its header
// and lies inside the file, and each extended image lies inside the file behind the main image and
// the image before it. Answers what is wrong, or null; the walk always ends.
const char* ReadFirmwareChain(FirmwareImage image, std::vector<ChainEntry>* chain);

// The line for an image whose bytes do not hold together.
void ReportDamagedImage(const char* problem);

// The extended image at an offset FindExtendedImage answered, cut to what the file holds.
FirmwareImage ExtendedImageAt(FirmwareImage image, size_t offset);

// The first bootloader (type 4) or initialization (type 5, not carrying a common boot block)
// extended image: its offset, or 0 after printing the search's error line.
size_t FindBootloaderImage(FirmwareImage image);
size_t FindInitImage(FirmwareImage image);

// The NVDATA version of the first NVDATA extended image (0, with an error line, when there is
// none, its first signature is wrong or its version is 0). The vendor id (8 bytes) and product id
// (16 bytes) are copied out only when the second signature matches; either pointer may be null.
uint16_t ReadNvdataIdentity(FirmwareImage image, uint8_t* vendorId, uint8_t* productId);

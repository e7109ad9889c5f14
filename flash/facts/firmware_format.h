// The firmware image format: an MPI_FW_HEADER main image followed by a chain of
// MPI_EXT_IMAGE_HEADER extended images, all little-endian. Its signatures, offsets and kinds, for
// tessel, the controller emulator and the image builder alike.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kFwSignature0 = 0x5AEAA55A;
inline constexpr uint32_t kFwSignature1 = 0xA55AEAA5;
inline constexpr uint32_t kFwSignature2 = 0x5AA55AEA;

// Main header offsets.
inline constexpr size_t kFwMainHeaderSize = 0xB8;
inline constexpr size_t kFwSignature0Offset = 0x04;
inline constexpr size_t kFwSignature1Offset = 0x08;
inline constexpr size_t kFwSignature2Offset = 0x0C;
inline constexpr size_t kFwNvdataMajorVersionOffset = 0x10;
inline constexpr size_t kFwFlashLayoutFlagsOffset = 0x14;
inline constexpr size_t kFwChecksumOffset = 0x1C;
inline constexpr size_t kFwProductIdOffset = 0x22;
inline constexpr size_t kFwVersionOffset = 0x24;
inline constexpr size_t kFwSeqCodeVersionOffset = 0x28;
inline constexpr size_t kFwImageSizeOffset = 0x2C;
inline constexpr size_t kFwNextImageHeaderOffset = 0x30;
inline constexpr size_t kFwNvdataLoadStartAddressOffset = 0xB4;

inline constexpr uint32_t kFlashLayout2Mb = 0x1;           // FlashLayoutFlags bit 0
inline constexpr uint32_t kFlashAnswersSizeInquiry = 0x2;  // FlashLayoutFlags bit 1

// Extended image header (24 bytes).
inline constexpr size_t kExtImageHeaderSize = 24;
inline constexpr size_t kExtImageTypeOffset = 0x00;
inline constexpr size_t kExtChecksumOffset = 0x04;
inline constexpr size_t kExtImageSizeOffset = 0x08;
inline constexpr size_t kExtNextImageHeaderOffset = 0x0C;
inline constexpr size_t kExtLoadStartAddressOffset = 0x10;

inline constexpr uint8_t MPI_EXT_IMAGE_TYPE_NVDATA = 3;
inline constexpr uint8_t MPI_EXT_IMAGE_TYPE_BOOTLOADER = 4;
inline constexpr uint8_t MPI_EXT_IMAGE_TYPE_INITIALIZATION = 5;

// NVDATA extended image fields, from the start of the extended image.
inline constexpr size_t kNvdataSignature1Offset = 0x18;
inline constexpr size_t kNvdataVersionOffset = 0x20;
inline constexpr size_t kNvdataSignature2Offset = 0x3C;
inline constexpr size_t kNvdataVendorIdOffset = 0x40;
inline constexpr size_t kNvdataProductIdOffset = 0x48;
inline constexpr uint32_t kNvdataSignature1 = 0x566F726C;
inline constexpr uint32_t kNvdataSignature2 = 0x51756962;
inline constexpr size_t kNvdataVendorIdSize = 8;
inline constexpr size_t kNvdataProductIdSize = 16;

// The common boot block (CBB) of T470 controllers, which a firmware image may carry. Its header,
// offsets from the start of the block:
inline constexpr size_t kCbbSignatureOffset = 0x00;  // "T470", tested in Ombra images only
inline constexpr size_t kCbbMagicOffset = 0x10;
inline constexpr size_t kCbbLengthOffset = 0x18;
inline constexpr size_t kCbbVersionOffsetOffset = 0x1C;
inline constexpr size_t kCbbHeaderSize = 0x20;
inline constexpr size_t kCbbVersionTextSize = 15;

// Four ASCII bytes in file order, read as a little-endian word.
constexpr uint32_t AsciiWord(const char (&text)[5]) {
    return uint32_t{uint8_t(text[0])} | uint32_t{uint8_t(text[1])} << 8 |
           uint32_t{uint8_t(text[2])} << 16 | uint32_t{uint8_t(text[3])} << 24;
}
inline constexpr uint32_t kCbbMagic = AsciiWord("BTBL");
inline constexpr uint32_t kT470Signature = AsciiWord("T470");

// In a T470 firmware image the block is the data of a type 5 extended image.
inline constexpr size_t kExtCbbOffset = kExtImageHeaderSize;
inline constexpr size_t kExtCbbMagicOffset = kExtCbbOffset + kCbbMagicOffset;    // 0x28
inline constexpr size_t kExtCbbLengthOffset = kExtCbbOffset + kCbbLengthOffset;  // 0x30

// ProductId: protocol in bits 15-12, kind in bits 11-8, chip family (chip_table.h) in bits 7-0.
inline constexpr uint16_t kProductProtocolSas = 2;

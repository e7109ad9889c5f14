// What `tessel-image info` finds in a file, walked once and then written as text or JSON. The
// walkers are bounded by the buffer and by a visit limit, since the file may be anybody's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace imgb {

enum class FileKind : uint8_t { kFirmware, kCommonBootBlock, kOmbra, kRomChain, kVpd, kUnknown };

struct CbbFacts {
    size_t at = 0;
    uint32_t length = 0;
    // Empty when the version's offset points past the end.
    std::optional<std::string> version;
};

struct NvdataFacts {
    uint16_t version = 0;
    bool firstSignature = false;
    bool secondSignature = false;
    std::string vendorId;   // 8 characters, unprintable ones as '.'
    std::string productId;  // 16 characters
};

struct ExtendedImageFacts {
    uint32_t at = 0;
    uint8_t type = 0;
    uint32_t imageSize = 0;
    bool pastEnd = false;
    uint32_t loadAddress = 0;
    bool checksumValid = false;
    std::optional<CbbFacts> cbb;
    std::optional<NvdataFacts> nvdata;
};

// How the walk of the extended images ended.
enum class ChainEnd : uint8_t { kEnd, kLoops, kLeavesFile, kStopped };

struct FirmwareFacts {
    uint32_t checksum = 0;
    bool wordSumZero = false;
    uint16_t productId = 0;
    uint32_t fwVersion = 0;
    uint32_t seqCodeVersion = 0;
    uint16_t nvdataMajorVersion = 0;
    uint32_t flashLayoutFlags = 0;
    uint32_t imageSize = 0;
    uint32_t nvdataLoadStartAddress = 0;
    std::vector<ExtendedImageFacts> extendedImages;
    ChainEnd chainEnd = ChainEnd::kEnd;
    uint32_t endLink = 0;  // the link that looped or left the file
};

struct RomImageFacts {
    size_t at = 0;
    bool pciDataStructure = false;  // false ends the walk at this image
    uint8_t codeType = 0;
    uint16_t vendorId = 0;
    uint16_t deviceId = 0;
    size_t length = 0;
    bool pastEnd = false;
    bool checksumValid = false;
    uint8_t structureRevision = 0;
    uint16_t codeRevision = 0;
    uint8_t versionBytes[2] = {};
    uint32_t version = 0;  // x86 and FCODE: code revision and the two bytes; EFI: the revision
    bool last = false;
};

struct RecordFacts {
    size_t at = 0;
    uint32_t type = 0;
    uint32_t length = 0;
};

struct RomChainFacts {
    std::vector<RomImageFacts> images;
    std::vector<RecordFacts> records;
    bool shortRecord = false;  // a record length below 0x64 ended the walk
    size_t bytesAfter = 0;     // after the last record, when the walk got that far
    bool walkedToRecords = false;
};

struct VpdKeywordFacts {
    std::string name;
    size_t length = 0;
    std::string value;
    bool checksum = false;  // "RV": value holds nothing, checksumValid says
    bool checksumValid = false;
};

struct VpdResourceFacts {
    uint8_t tag = 0;
    size_t length = 0;
    std::vector<VpdKeywordFacts> keywords;
};

struct VpdFacts {
    std::string identifier;
    std::vector<VpdResourceFacts> resources;
    bool endTag = false;
};

struct ImageFacts {
    FileKind kind = FileKind::kUnknown;
    size_t size = 0;
    FirmwareFacts firmware;
    CbbFacts cbb;
    std::optional<CbbFacts> ombraCbb;
    RomChainFacts romChain;
    VpdFacts vpd;
};

ImageFacts ReadImageFacts(const uint8_t* data, size_t size);

const char* ExtendedImageTypeName(uint8_t type);
const char* RomCodeTypeName(uint8_t type);
// IR kinds are 4, 5 and 7 of the ProductId's bits 11-8; every other kind is IT.
bool IsIrKind(uint16_t productId);

}  // namespace imgb

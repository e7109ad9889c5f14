// The walk over a file for `tessel-image info`: one walker per format, each bounded by the buffer
// and by a visit limit, since the file may be anybody's.
#include <string>
#include <vector>

#include "common/bytes.h"
#include "tools/image_builder/image_builder.h"
#include "tools/image_builder/image_facts.h"

namespace imgb {
namespace {

constexpr uint32_t kBootBlockMagic = 0x4C425442;    // "BTBL" in file order
constexpr uint32_t kChipText = 0x30373454;          // "T470" in file order
constexpr uint32_t kPciDataSignature = 0x52494350;  // "PCIR" in file order
constexpr uint16_t kRomSignature = 0xAA55;
constexpr size_t kOmbraCbbAlignment = 0x20000;
constexpr size_t kMaxVisits = 256;

// Printable characters of a fixed-width field; anything else as '.'.
std::string FieldText(ByteReader& reader, size_t offset, size_t width, bool stopAtZero) {
    std::string text;
    for (size_t i = 0; i < width && reader.Has(offset + i, 1); ++i) {
        uint8_t c = reader.U8(offset + i);
        if (c == 0 && stopAtZero) break;
        text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    }
    return text;
}

CbbFacts ReadCbb(ByteReader& reader, size_t at) {
    CbbFacts cbb;
    cbb.at = at;
    cbb.length = reader.U32(at + 0x18);
    const uint32_t versionOffset = reader.U32(at + 0x1C);
    if (versionOffset < reader.size() - at)
        cbb.version = FieldText(reader, at + versionOffset, 15, true);
    return cbb;
}

NvdataFacts ReadNvdata(ByteReader& reader, size_t at) {
    NvdataFacts nvdata;
    nvdata.firstSignature = reader.U32(at + kNvdataSignature1Offset) == kNvdataSignature1;
    nvdata.secondSignature = reader.U32(at + kNvdataSignature2Offset) == kNvdataSignature2;
    nvdata.version = reader.U16(at + 0x20);
    nvdata.vendorId = FieldText(reader, at + 0x40, 8, false);
    nvdata.productId = FieldText(reader, at + 0x48, 16, false);
    return nvdata;
}

void ReadFirmware(ByteReader& reader, FirmwareFacts* fw) {
    const uint8_t* data = reader.data();
    const size_t size = reader.size();
    fw->checksum = reader.U32(0x1C);
    fw->wordSumZero = WordSum(data, size) == 0;
    fw->productId = reader.U16(0x22);
    fw->fwVersion = reader.U32(0x24);
    fw->seqCodeVersion = reader.U32(0x28);
    fw->nvdataMajorVersion = reader.U16(0x10);
    fw->flashLayoutFlags = reader.U32(0x14);
    fw->imageSize = reader.U32(0x2C);
    fw->nvdataLoadStartAddress = reader.U32(0xB4);

    uint32_t link = reader.U32(0x30);
    std::vector<uint32_t> visited;
    while (link != 0) {
        for (uint32_t seen : visited) {
            if (seen == link) {
                fw->chainEnd = ChainEnd::kLoops;
                fw->endLink = link;
                return;
            }
        }
        if (visited.size() == kMaxVisits) {
            fw->chainEnd = ChainEnd::kStopped;
            return;
        }
        if (!reader.Has(link, 24)) {
            fw->chainEnd = ChainEnd::kLeavesFile;
            fw->endLink = link;
            return;
        }
        visited.push_back(link);
        ExtendedImageFacts ext;
        ext.at = link;
        ext.type = reader.U8(link);
        ext.imageSize = reader.U32(link + 0x08);
        ext.pastEnd = ext.imageSize > size - link;
        ext.checksumValid = !ext.pastEnd && WordSum(data + link, ext.imageSize) == 0;
        ext.loadAddress = reader.U32(link + 0x10);
        if (ext.type == kExtTypeInitialization && reader.U32(link + 0x28) == kBootBlockMagic)
            ext.cbb = ReadCbb(reader, link + 0x18);
        if (ext.type == kExtTypeNvdata) ext.nvdata = ReadNvdata(reader, link);
        fw->extendedImages.push_back(std::move(ext));
        link = reader.U32(link + 0x0C);
    }
}

std::optional<CbbFacts> ReadOmbra(ByteReader& reader) {
    for (size_t at = 0; at < reader.size(); at += kOmbraCbbAlignment) {
        if (reader.Has(at, 0x20) && reader.U32(at) == kChipText &&
            reader.U32(at + 0x10) == kBootBlockMagic)
            return ReadCbb(reader, at);
    }
    return std::nullopt;
}

void ReadRomChain(ByteReader& reader, RomChainFacts* chain) {
    const uint8_t* data = reader.data();
    size_t at = 0;
    size_t visits = 0;
    while (reader.Has(at, 2) && reader.U16(at) == kRomSignature && visits++ < kMaxVisits) {
        RomImageFacts& rom = chain->images.emplace_back();
        rom.at = at;
        const size_t pcir = at + reader.U16(at + 0x18);
        if (!reader.Has(pcir, 0x20) || reader.U32(pcir) != kPciDataSignature) return;
        rom.pciDataStructure = true;
        rom.codeType = reader.U8(pcir + 0x14);
        rom.structureRevision = reader.U8(pcir + 0x0C);
        rom.length = size_t{reader.U16(pcir + 0x10)} * 512;
        rom.codeRevision = reader.U16(pcir + 0x12);
        rom.last = reader.U8(pcir + 0x15) != 0;
        rom.vendorId = reader.U16(pcir + 4);
        rom.deviceId = reader.U16(pcir + 6);
        rom.pastEnd = rom.length > reader.size() - at;
        rom.checksumValid = !rom.pastEnd && rom.length > 0 && ByteSum(data + at, rom.length) == 0;
        const size_t versionAt = pcir + (rom.structureRevision <= 2 ? 0x18 : 0x1C);
        rom.versionBytes[0] = reader.U8(versionAt);
        rom.versionBytes[1] = reader.U8(versionAt + 1);
        rom.version = rom.codeType == kCodeTypeEfi
                          ? rom.codeRevision
                          : uint32_t{rom.codeRevision} << 16 | uint32_t{rom.versionBytes[0]} << 8 |
                                rom.versionBytes[1];
        if (rom.length == 0) return;
        at += rom.length;
        if (rom.last) break;
    }
    chain->walkedToRecords = true;
    visits = 0;
    while (reader.Has(at, 0x64) && reader.U16(at) == kRomSignature && visits++ < kMaxVisits) {
        RecordFacts& record = chain->records.emplace_back();
        record.at = at;
        record.type = reader.U32(at + 0x38);
        record.length = reader.U32(at + 0x60);
        if (record.length < 0x64) {
            chain->shortRecord = true;
            return;
        }
        at += record.length;
    }
    if (at < reader.size()) chain->bytesAfter = reader.size() - at;
}

void ReadVpd(ByteReader& reader, VpdFacts* vpd) {
    const size_t identifierLength = reader.U16(1);
    vpd->identifier = FieldText(reader, 3, identifierLength, false);
    size_t at = 3 + identifierLength;
    size_t visits = 0;
    while (reader.Has(at, 3) && reader.U8(at) > 0x80 && visits++ < kMaxVisits) {
        VpdResourceFacts& resource = vpd->resources.emplace_back();
        resource.tag = reader.U8(at);
        resource.length = reader.U16(at + 1);
        size_t key = at + 3;
        const size_t end = at + 3 + resource.length;
        while (key + 3 <= end && reader.Has(key, 3)) {
            VpdKeywordFacts& keyword = resource.keywords.emplace_back();
            keyword.length = reader.U8(key + 2);
            keyword.name = FieldText(reader, key, 2, false);
            if (keyword.name == "RV") {
                keyword.checksum = true;
                keyword.checksumValid =
                    reader.Has(key + 3, 1) && ByteSum(reader.data(), key + 4) == 0;
            } else {
                keyword.value = FieldText(reader, key + 3, keyword.length, true);
            }
            key += 3 + keyword.length;
        }
        at = end;
    }
    vpd->endTag = reader.Has(at, 1) && reader.U8(at) == 0x78;
}

}  // namespace

const char* ExtendedImageTypeName(uint8_t type) {
    switch (type) {
        case kExtTypeNvdata:
            return "NVDATA";
        case kExtTypeBootloader:
            return "bootloader";
        case kExtTypeInitialization:
            return "initialization";
        default:
            return "unknown";
    }
}

const char* RomCodeTypeName(uint8_t type) {
    switch (type) {
        case kCodeTypeX86:
            return "x86 BIOS";
        case kCodeTypeFcode:
            return "FCODE";
        case kCodeTypeEfi:
            return "EFI";
        default:
            return "unknown";
    }
}

bool IsIrKind(uint16_t productId) {
    const unsigned kind = (productId >> 8) & 0xF;
    return kind == 4 || kind == 5 || kind == 7;
}

ImageFacts ReadImageFacts(const uint8_t* data, size_t size) {
    ByteReader reader(data, size);
    ImageFacts facts;
    facts.size = size;
    if (reader.Has(0, 0x10) && reader.U32(kFwSignature0Offset) == kFwSignature0 &&
        reader.U32(kFwSignature1Offset) == kFwSignature1 &&
        reader.U32(kFwSignature2Offset) == kFwSignature2) {
        facts.kind = FileKind::kFirmware;
        ReadFirmware(reader, &facts.firmware);
    } else if (reader.Has(0, 0x20) && reader.U32(0) == kChipText &&
               reader.U32(0x10) == kBootBlockMagic) {
        facts.kind = FileKind::kCommonBootBlock;
        facts.cbb = ReadCbb(reader, 0);
    } else if (reader.Has(0, 4) && reader.U32(0) == kChipText) {
        facts.kind = FileKind::kOmbra;
        facts.ombraCbb = ReadOmbra(reader);
    } else if (reader.Has(0, 2) && reader.U16(0) == kRomSignature) {
        facts.kind = FileKind::kRomChain;
        ReadRomChain(reader, &facts.romChain);
    } else if (reader.Has(0, 3) && reader.U8(0) == 0x82) {
        facts.kind = FileKind::kVpd;
        ReadVpd(reader, &facts.vpd);
    }
    return facts;
}

}  // namespace imgb

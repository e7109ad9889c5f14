// `tessel-image info` as text: one fact per line.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "tools/image_builder/image_builder.h"
#include "tools/image_builder/image_facts.h"

namespace imgb {
namespace {

class Text {
  public:
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text_ += line;
        text_ += '\n';
    }
    std::string Take() { return std::move(text_); }

  private:
    std::string text_;
};

void WriteCbb(Text& out, const CbbFacts& cbb, const char* indent) {
    out.Line("%scommon boot block: length 0x%X, version \"%s\"", indent, cbb.length,
             cbb.version ? cbb.version->c_str() : "(offset past the end)");
}

void WriteFirmware(Text& out, const FirmwareFacts& fw, size_t size) {
    out.Line("firmware image, %zu bytes", size);
    out.Line("  checksum          0x%08X (word sum %s)", fw.checksum,
             fw.wordSumZero ? "zero: valid" : "NOT zero");
    out.Line("  ProductId         0x%04X (protocol %u, kind %u %s, family %u)", fw.productId,
             fw.productId >> 12, (fw.productId >> 8) & 0xF, IsIrKind(fw.productId) ? "IR" : "IT",
             fw.productId & 0xFF);
    out.Line("  FWVersion         0x%08X (%s)", fw.fwVersion,
             FormatVersionWord(fw.fwVersion).c_str());
    const uint32_t seq = fw.seqCodeVersion;
    if (seq == kSeqCodeAnyT470Revision) {
        out.Line("  SeqCodeVersion    0x%06X (fits a T470 of every revision)", seq);
    } else {
        out.Line("  SeqCodeVersion    0x%06X (chip code 0x%04X, stepping 0x%02X)", seq,
                 (seq >> 8) & 0xFFFF, seq & 0xFF);
    }
    out.Line("  NvdataMajorVersion 0x%04X", fw.nvdataMajorVersion);
    const uint32_t flags = fw.flashLayoutFlags;
    out.Line("  FlashLayoutFlags  0x%08X (%s layout%s)", flags, flags & 1 ? "2 MB" : "1 MB",
             flags & 2 ? ", answers flash-size inquiry" : "");
    out.Line("  ImageSize         0x%X%s", fw.imageSize,
             fw.imageSize > size ? " (past the end)" : "");
    out.Line("  NvdataLoadStartAddress 0x%08X", fw.nvdataLoadStartAddress);

    if (fw.extendedImages.empty() && fw.chainEnd == ChainEnd::kEnd) {
        out.Line("  no extended images");
        return;
    }
    out.Line("  extended images:");
    for (const ExtendedImageFacts& ext : fw.extendedImages) {
        out.Line("    at 0x%06X type %u %s, ImageSize 0x%X%s, load 0x%08X, checksum %s", ext.at,
                 ext.type, ExtendedImageTypeName(ext.type), ext.imageSize,
                 ext.pastEnd ? " (past the end)" : "", ext.loadAddress,
                 ext.checksumValid ? "valid" : "INVALID");
        if (ext.cbb) WriteCbb(out, *ext.cbb, "      ");
        if (ext.nvdata) {
            const NvdataFacts& n = *ext.nvdata;
            out.Line("      NVDATA: version 0x%04X, first signature %s, second signature %s",
                     n.version, n.firstSignature ? "valid" : "INVALID",
                     n.secondSignature ? "valid" : "INVALID");
            out.Line("      vendor id \"%s\", product id \"%s\"", n.vendorId.c_str(),
                     n.productId.c_str());
        }
    }
    switch (fw.chainEnd) {
        case ChainEnd::kLoops:
            out.Line("    link to 0x%X loops back", fw.endLink);
            break;
        case ChainEnd::kStopped:
            out.Line("    (stopped after %zu images)", fw.extendedImages.size());
            break;
        case ChainEnd::kLeavesFile:
            out.Line("    link to 0x%X leaves the file", fw.endLink);
            break;
        case ChainEnd::kEnd:
            break;
    }
}

void WriteRomChain(Text& out, const RomChainFacts& chain, size_t size) {
    out.Line("PCI expansion ROM chain, %zu bytes", size);
    for (const RomImageFacts& rom : chain.images) {
        if (!rom.pciDataStructure) {
            out.Line("  at 0x%06zX: no PCI data structure", rom.at);
            return;
        }
        out.Line("  at 0x%06zX %s, vendor 0x%04X device 0x%04X, length 0x%zX%s, checksum %s",
                 rom.at, RomCodeTypeName(rom.codeType), rom.vendorId, rom.deviceId, rom.length,
                 rom.pastEnd ? " (past the end)" : "", rom.checksumValid ? "valid" : "INVALID");
        const uint16_t r = rom.codeRevision;
        if (rom.codeType == kCodeTypeEfi) {
            out.Line("    structure revision %u, code revision 0x%04X (version %u.%u.%u.%u)%s",
                     rom.structureRevision, r, r >> 13, (r >> 8) & 0x1F, (r >> 4) & 0xF, r & 0xF,
                     rom.last ? ", last" : "");
        } else {
            out.Line(
                "    structure revision %u, code revision 0x%04X, version bytes %02X %02X "
                "(version %s)%s",
                rom.structureRevision, r, rom.versionBytes[0], rom.versionBytes[1],
                FormatVersionWord(rom.version).c_str(), rom.last ? ", last" : "");
        }
    }
    if (!chain.walkedToRecords) return;
    for (const RecordFacts& record : chain.records) {
        out.Line("  at 0x%06zX record class %u identifier 0x%03X, length 0x%X", record.at,
                 record.type >> 28, record.type & 0xFFFF, record.length);
    }
    if (chain.shortRecord) {
        out.Line("    record length below 0x64 ends the walk");
        return;
    }
    if (chain.bytesAfter) out.Line("  0x%zX bytes after the last record", chain.bytesAfter);
}

void WriteVpd(Text& out, const VpdFacts& vpd, size_t size) {
    out.Line("VPD, %zu bytes", size);
    out.Line("  identifier \"%s\"", vpd.identifier.c_str());
    for (const VpdResourceFacts& resource : vpd.resources) {
        out.Line("  resource 0x%02X, length %zu", resource.tag, resource.length);
        for (const VpdKeywordFacts& keyword : resource.keywords) {
            if (keyword.checksum) {
                out.Line("    RV checksum %s", keyword.checksumValid ? "valid" : "INVALID");
            } else {
                out.Line("    %s (%zu) \"%s\"", keyword.name.c_str(), keyword.length,
                         keyword.value.c_str());
            }
        }
    }
    out.Line("  %s", vpd.endTag ? "end tag" : "no end tag");
}

}  // namespace

std::string DescribeImage(const uint8_t* data, size_t size) {
    const ImageFacts facts = ReadImageFacts(data, size);
    Text out;
    switch (facts.kind) {
        case FileKind::kFirmware:
            WriteFirmware(out, facts.firmware, size);
            break;
        case FileKind::kCommonBootBlock:
            WriteCbb(out, facts.cbb, "");
            break;
        case FileKind::kOmbra:
            out.Line("Ombra image, %zu bytes", size);
            if (facts.ombraCbb) {
                out.Line("  at 0x%06zX:", facts.ombraCbb->at);
                WriteCbb(out, *facts.ombraCbb, "    ");
            } else {
                out.Line("  no common boot block");
            }
            break;
        case FileKind::kRomChain:
            WriteRomChain(out, facts.romChain, size);
            break;
        case FileKind::kVpd:
            WriteVpd(out, facts.vpd, size);
            break;
        case FileKind::kUnknown:
            out.Line(
                "not a firmware image, common boot block, Ombra image, ROM chain or VPD "
                "(%zu bytes)",
                size);
            break;
    }
    return out.Take();
}

}  // namespace imgb

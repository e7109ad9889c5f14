// `tessel-image info --json`: the same facts as the text, for programs.
#include "tools/image_builder/image_info_json.h"

#include <cstdio>

#include "tools/image_builder/image_builder.h"

namespace imgb {
namespace {

void Field(JsonWriter* out, const char* key, int64_t value) {
    out->Key(key);
    out->Number(value);
}

void Field(JsonWriter* out, const char* key, bool value) {
    out->Key(key);
    out->Bool(value);
}

void Field(JsonWriter* out, const char* key, const std::string& value) {
    out->Key(key);
    out->String(value.data(), value.size());
}

// {"value": 0x01210000, "version": "01.33.00.00", "parts": [1, 33, 0, 0]}
void Version(JsonWriter* out, const char* key, uint32_t value, const int parts[4]) {
    out->Key(key);
    out->BeginObject();
    Field(out, "value", int64_t{value});
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d.%02d", parts[0], parts[1], parts[2], parts[3]);
    Field(out, "version", std::string(text));
    out->Key("parts");
    out->BeginArray();
    for (int i = 0; i < 4; ++i) out->Number(parts[i]);
    out->EndArray();
    out->EndObject();
}

void WordVersion(JsonWriter* out, const char* key, uint32_t value) {
    const int parts[4] = {int(value >> 24), int((value >> 16) & 0xFF), int((value >> 8) & 0xFF),
                          int(value & 0xFF)};
    Version(out, key, value, parts);
}

void Cbb(JsonWriter* out, const CbbFacts& cbb) {
    out->BeginObject();
    Field(out, "at", int64_t(cbb.at));
    Field(out, "length", int64_t{cbb.length});
    out->Key("version");
    cbb.version ? out->String(cbb.version->c_str()) : out->Null();
    out->EndObject();
}

const char* ChainEndName(ChainEnd end) {
    switch (end) {
        case ChainEnd::kLoops:
            return "loops";
        case ChainEnd::kLeavesFile:
            return "leaves_file";
        case ChainEnd::kStopped:
            return "stopped";
        case ChainEnd::kEnd:
            break;
    }
    return "end";
}

void Firmware(JsonWriter* out, const FirmwareFacts& fw, size_t size) {
    out->Key("firmware");
    out->BeginObject();
    Field(out, "checksum", int64_t{fw.checksum});
    Field(out, "word_sum_zero", fw.wordSumZero);
    Field(out, "product_id", int64_t{fw.productId});
    Field(out, "protocol", int64_t{fw.productId >> 12});
    Field(out, "product_kind", int64_t{(fw.productId >> 8) & 0xF});
    Field(out, "ir", IsIrKind(fw.productId));
    Field(out, "family", int64_t{fw.productId & 0xFF});
    WordVersion(out, "fw_version", fw.fwVersion);
    Field(out, "seq_code_version", int64_t{fw.seqCodeVersion});
    const bool anyT470 = fw.seqCodeVersion == kSeqCodeAnyT470Revision;
    Field(out, "any_t470_revision", anyT470);
    out->Key("chip_code");
    anyT470 ? out->Null() : out->Number((fw.seqCodeVersion >> 8) & 0xFFFF);
    out->Key("stepping");
    anyT470 ? out->Null() : out->Number(fw.seqCodeVersion & 0xFF);
    Field(out, "nvdata_major_version", int64_t{fw.nvdataMajorVersion});
    Field(out, "flash_layout_flags", int64_t{fw.flashLayoutFlags});
    Field(out, "image_size", int64_t{fw.imageSize});
    Field(out, "image_size_past_end", fw.imageSize > size);
    Field(out, "nvdata_load_start_address", int64_t{fw.nvdataLoadStartAddress});
    out->Key("extended_images");
    out->BeginArray();
    for (const ExtendedImageFacts& ext : fw.extendedImages) {
        out->BeginObject();
        Field(out, "at", int64_t{ext.at});
        Field(out, "type", int64_t{ext.type});
        Field(out, "type_name", std::string(ExtendedImageTypeName(ext.type)));
        Field(out, "image_size", int64_t{ext.imageSize});
        Field(out, "past_end", ext.pastEnd);
        Field(out, "load_address", int64_t{ext.loadAddress});
        Field(out, "checksum_valid", ext.checksumValid);
        out->Key("common_boot_block");
        ext.cbb ? Cbb(out, *ext.cbb) : out->Null();
        out->Key("nvdata");
        if (ext.nvdata) {
            out->BeginObject();
            Field(out, "version", int64_t{ext.nvdata->version});
            Field(out, "first_signature", ext.nvdata->firstSignature);
            Field(out, "second_signature", ext.nvdata->secondSignature);
            Field(out, "vendor_id", ext.nvdata->vendorId);
            Field(out, "product_id", ext.nvdata->productId);
            out->EndObject();
        } else {
            out->Null();
        }
        out->EndObject();
    }
    out->EndArray();
    Field(out, "chain_end", std::string(ChainEndName(fw.chainEnd)));
    out->Key("chain_end_link");
    fw.chainEnd == ChainEnd::kLoops || fw.chainEnd == ChainEnd::kLeavesFile
        ? out->Number(fw.endLink)
        : out->Null();
    out->EndObject();
}

void RomChain(JsonWriter* out, const RomChainFacts& chain) {
    out->Key("rom_chain");
    out->BeginObject();
    out->Key("images");
    out->BeginArray();
    for (const RomImageFacts& rom : chain.images) {
        out->BeginObject();
        Field(out, "at", int64_t(rom.at));
        Field(out, "pci_data_structure", rom.pciDataStructure);
        if (rom.pciDataStructure) {
            Field(out, "code_type", int64_t{rom.codeType});
            Field(out, "type_name", std::string(RomCodeTypeName(rom.codeType)));
            Field(out, "vendor_id", int64_t{rom.vendorId});
            Field(out, "device_id", int64_t{rom.deviceId});
            Field(out, "length", int64_t(rom.length));
            Field(out, "past_end", rom.pastEnd);
            Field(out, "checksum_valid", rom.checksumValid);
            Field(out, "structure_revision", int64_t{rom.structureRevision});
            Field(out, "code_revision", int64_t{rom.codeRevision});
            const uint16_t r = rom.codeRevision;
            if (rom.codeType == kCodeTypeEfi) {
                const int parts[4] = {r >> 13, (r >> 8) & 0x1F, (r >> 4) & 0xF, r & 0xF};
                Version(out, "version", r, parts);
            } else {
                WordVersion(out, "version", rom.version);
            }
            Field(out, "last", rom.last);
        }
        out->EndObject();
    }
    out->EndArray();
    out->Key("records");
    out->BeginArray();
    for (const RecordFacts& record : chain.records) {
        out->BeginObject();
        Field(out, "at", int64_t(record.at));
        Field(out, "class", int64_t{record.type >> 28});
        Field(out, "identifier", int64_t{record.type & 0xFFFF});
        Field(out, "length", int64_t{record.length});
        out->EndObject();
    }
    out->EndArray();
    Field(out, "short_record", chain.shortRecord);
    Field(out, "bytes_after", int64_t(chain.bytesAfter));
    out->EndObject();
}

void Vpd(JsonWriter* out, const VpdFacts& vpd) {
    out->Key("vpd");
    out->BeginObject();
    Field(out, "identifier", vpd.identifier);
    out->Key("resources");
    out->BeginArray();
    for (const VpdResourceFacts& resource : vpd.resources) {
        out->BeginObject();
        Field(out, "tag", int64_t{resource.tag});
        Field(out, "length", int64_t(resource.length));
        out->Key("keywords");
        out->BeginArray();
        for (const VpdKeywordFacts& keyword : resource.keywords) {
            out->BeginObject();
            Field(out, "name", keyword.name);
            Field(out, "length", int64_t(keyword.length));
            if (keyword.checksum) {
                Field(out, "checksum_valid", keyword.checksumValid);
            } else {
                Field(out, "value", keyword.value);
            }
            out->EndObject();
        }
        out->EndArray();
        out->EndObject();
    }
    out->EndArray();
    Field(out, "end_tag", vpd.endTag);
    out->EndObject();
}

const char* KindName(FileKind kind) {
    switch (kind) {
        case FileKind::kFirmware:
            return "firmware";
        case FileKind::kCommonBootBlock:
            return "common_boot_block";
        case FileKind::kOmbra:
            return "ombra";
        case FileKind::kRomChain:
            return "rom_chain";
        case FileKind::kVpd:
            return "vpd";
        case FileKind::kUnknown:
            break;
    }
    return "unknown";
}

}  // namespace

void WriteImageFacts(JsonWriter* out, const ImageFacts& facts) {
    Field(out, "size", int64_t(facts.size));
    Field(out, "kind", std::string(KindName(facts.kind)));
    switch (facts.kind) {
        case FileKind::kFirmware:
            Firmware(out, facts.firmware, facts.size);
            break;
        case FileKind::kCommonBootBlock:
            out->Key("common_boot_block");
            Cbb(out, facts.cbb);
            break;
        case FileKind::kOmbra:
            out->Key("ombra");
            out->BeginObject();
            out->Key("common_boot_block");
            facts.ombraCbb ? Cbb(out, *facts.ombraCbb) : out->Null();
            out->EndObject();
            break;
        case FileKind::kRomChain:
            RomChain(out, facts.romChain);
            break;
        case FileKind::kVpd:
            Vpd(out, facts.vpd);
            break;
        case FileKind::kUnknown:
            break;
    }
}

}  // namespace imgb

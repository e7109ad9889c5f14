// tessel-image: writes firmware images, common boot blocks, Ombra images, PCI expansion ROM
// images, boot-services regions and VPD bytes from options, and describes such files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_writer.h"
#include "tools/image_builder/cli_options.h"
#include "tools/image_builder/image_builder.h"
#include "tools/image_builder/image_info_json.h"

namespace {

using imgb::Bytes;
using imgb_cli::kExitFailure;
using imgb_cli::kExitUsage;
using imgb_cli::Option;
using imgb_cli::ParseNumber;
using imgb_cli::ParseOptions;
using imgb_cli::SetFlag;
using imgb_cli::SetNumber;
using imgb_cli::SetNumberUpTo;
using imgb_cli::SetText;
using imgb_cli::SetVersion;
using imgb_cli::UsageError;

struct Subcommand {
    const char* name;
    const char* summary;
    int (*run)(const char* name, int argc, char** argv);
};

int Usage(FILE* to);

bool ReadFile(const std::string& path, Bytes* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int WriteOutput(const char* subcommand, const std::string& path, const Bytes& bytes) {
    if (path.empty()) return UsageError(subcommand, "--out FILE is required");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "tessel-image %s: cannot write %s: %s\n", subcommand, path.c_str(),
                     std::strerror(errno));
        return kExitFailure;
    }
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    return 0;
}

// ---- firmware -----------------------------------------------------------------------------------

struct FirmwareArgs {
    std::string chip, kind = "it", out;
    std::optional<uint16_t> device, productId, nvdataMajor;
    std::optional<uint32_t> seqCode, badExt;
    uint32_t revision = 0x100, version = 0x01200000, nvdataLoad = 0x00FF8000;
    bool flash2Mb = false, noSizeInquiry = false, noNvdata = false;
    bool nvdataPlaced = false;
    size_t mainSize = 0x4000, truncate = 0;
    imgb::NvdataSpec nvdata;
    imgb::FirmwareFaults faults;
    std::vector<imgb::ExtendedImage> chain;
};

std::string PlaceNvdata(FirmwareArgs& args, std::string_view) {
    // Stands for the NVDATA image; filled in once all its options are known.
    args.nvdataPlaced = true;
    args.chain.push_back(imgb::ExtendedImage{imgb::kExtTypeNvdata, 0, {}, false});
    return {};
}

template <imgb::ExtendedImage (*Make)(size_t)>
std::string AppendFiller(FirmwareArgs& args, std::string_view text) {
    uint64_t size = 0;
    if (!ParseNumber(text, 0x1000000, &size)) return "\"" + std::string(text) + "\" is not a size";
    args.chain.push_back(Make(size));
    return {};
}

std::string AppendCbbFile(FirmwareArgs& args, std::string_view text) {
    Bytes block;
    if (!ReadFile(std::string(text), &block)) return "cannot read " + std::string(text);
    args.chain.push_back(imgb::CommonBootBlockImage(block));
    return {};
}

std::string AppendBuiltCbb(FirmwareArgs& args, std::string_view text) {
    if (!imgb::IsCbbVersionText(text))
        return "\"" + std::string(text) + "\" is not like 1.02.03.04.0005";
    imgb::CbbSpec cbb;
    cbb.version = text;
    args.chain.push_back(imgb::CommonBootBlockImage(imgb::BuildCommonBootBlock(cbb)));
    return {};
}

using A = FirmwareArgs;
constexpr Option<A> kFirmwareOptions[] = {
    {"chip", "NAME", "T410, T420, T410E, T420E or T470 (sets the PCI device id)",
     SetText<&A::chip>},
    {"device", "ID", "PCI device id instead of --chip, e.g. 0x0058", SetNumber<&A::device>},
    {"revision", "N", "PCI revision; with the device gives SeqCodeVersion",
     SetNumberUpTo<0xFF, &A::revision>},
    {"seq-code", "X", "SeqCodeVersion as is (1 fits every T470 revision)", SetNumber<&A::seqCode>},
    {"kind", "it|ir|N", "product kind of the ProductId (default it)", SetText<&A::kind>},
    {"product-id", "X", "ProductId as is, e.g. 0x2204 (else from protocol, kind, family)",
     SetNumber<&A::productId>},
    {"version", "A.B.C.D", "FWVersion (default 1.32.0.0)", SetVersion<&A::version>},
    {"size", "N", "main image size, header included (default 0x4000)",
     SetNumberUpTo<0x4000000, &A::mainSize>},
    {"flash-2mb", nullptr, "set FlashLayoutFlags bit 0 (2 MB layout)", SetFlag<&A::flash2Mb>},
    {"no-size-inquiry", nullptr, "clear FlashLayoutFlags bit 1", SetFlag<&A::noSizeInquiry>},
    {"bootloader", "SIZE", "append a bootloader image (type 4) of SIZE payload bytes",
     AppendFiller<imgb::BootloaderImage>},
    {"init", "SIZE", "append an initialization image (type 5)",
     AppendFiller<imgb::InitializationImage>},
    {"cbb", "FILE", "append a common boot block image (type 5) holding FILE", AppendCbbFile},
    {"cbb-version", "TEXT", "append a common boot block image built with this version",
     AppendBuiltCbb},
    {"nvdata", nullptr, "put the NVDATA image here in the chain (default: last)", PlaceNvdata},
    {"no-nvdata", nullptr, "leave the NVDATA image out", SetFlag<&A::noNvdata>},
    {"nvdata-version", "X", "NVDATA version word (default 0x2d03)",
     SetNumber<&A::nvdata, &imgb::NvdataSpec::version>},
    {"nvdata-major", "X", "NvdataMajorVersion at 0x10 (default: the version, low byte 0)",
     SetNumber<&A::nvdataMajor>},
    {"nvdata-size", "N", "NVDATA bytes after the extended header (default 0x100)",
     SetNumberUpTo<0x100000, &A::nvdata, &imgb::NvdataSpec::size>},
    {"nvdata-load", "X", "NvdataLoadStartAddress (default 0xff8000)", SetNumber<&A::nvdataLoad>},
    {"vendor", "TEXT", "NVDATA vendor id, 8 characters (default KELMAR)",
     SetText<&A::nvdata, &imgb::NvdataSpec::vendorId>},
    {"product", "TEXT", "NVDATA product id, 16 characters (default SAS <chip>)",
     SetText<&A::nvdata, &imgb::NvdataSpec::productId>},
    {"nvdata-no-signature1", nullptr, "leave the first NVDATA signature out",
     SetFlag<&A::nvdata, &imgb::NvdataSpec::omitFirstSignature>},
    {"nvdata-bad-signature1", nullptr, "corrupt the first NVDATA signature",
     SetFlag<&A::nvdata, &imgb::NvdataSpec::corruptFirstSignature>},
    {"nvdata-no-signature2", nullptr, "leave the second NVDATA signature out",
     SetFlag<&A::nvdata, &imgb::NvdataSpec::omitSecondSignature>},
    {"nvdata-bad-signature2", nullptr, "corrupt the second NVDATA signature",
     SetFlag<&A::nvdata, &imgb::NvdataSpec::corruptSecondSignature>},
    {"bad-signature", nullptr, "fault: wrong Signature1",
     SetFlag<&A::faults, &imgb::FirmwareFaults::badSignature>},
    {"bad-checksum", nullptr, "fault: whole-file word sum not zero",
     SetFlag<&A::faults, &imgb::FirmwareFaults::badChecksum>},
    {"bad-ext-checksum", "N", "fault: extended image N (from 0) does not sum to zero",
     SetNumberUpTo<255, &A::badExt>},
    {"truncate", "N", "fault: cut the file to N bytes", SetNumberUpTo<0x10000000, &A::truncate>},
    {"image-size-past-end", nullptr, "fault: ImageSize beyond the end",
     SetFlag<&A::faults, &imgb::FirmwareFaults::imageSizePastEnd>},
    {"link-past-end", nullptr, "fault: last link beyond the end",
     SetFlag<&A::faults, &imgb::FirmwareFaults::lastLinkPastEnd>},
    {"chain-loops", nullptr, "fault: last link back to the first extended image",
     SetFlag<&A::faults, &imgb::FirmwareFaults::chainLoops>},
    {"out", "FILE", "where to write the image", SetText<&A::out>},
};

int RunFirmware(const char* name, int argc, char** argv) {
    FirmwareArgs args;
    args.nvdata.loadStartAddress = args.nvdataLoad;
    if (int status = ParseOptions<FirmwareArgs>(name, argc, argv, kFirmwareOptions, args))
        return status;
    imgb::NvdataSpec& nvdata = args.nvdata;
    std::vector<imgb::ExtendedImage>& chain = args.chain;
    uint16_t device = args.device.value_or(0);
    uint32_t seqCode = args.seqCode.value_or(0);
    uint16_t productId = args.productId.value_or(0);

    const ChipModel* model = nullptr;
    if (!args.chip.empty()) {
        model = FindChipModel(args.chip);
        if (!model)
            return UsageError(
                name, "unknown chip \"" + args.chip + "\" (T410, T420, T410E, T420E, T470)");
        if (!args.device) device = model->deviceId;
    } else if (args.device) {
        model = FindChipModelByDevice(device);
    } else {
        return UsageError(name, "give --chip or --device");
    }
    if (!model && !args.productId)
        return UsageError(name, "device id is not a known chip; give --product-id and --seq-code");

    if (!args.seqCode) {
        if (args.revision <= 0xFF) {
            if (!SeqCodeVersionFor(device, static_cast<uint8_t>(args.revision), &seqCode))
                return UsageError(name, "PCI revision " + std::to_string(args.revision) +
                                            " is not listed for this chip");
        } else if (model && model->family == kChipFamilyT470) {
            seqCode = kSeqCodeAnyT470Revision;
        } else {
            return UsageError(name, "give --revision (or --seq-code)");
        }
    }
    if (!args.productId) {
        uint64_t kindNumber = 0;
        if (args.kind == "it")
            kindNumber = imgb::kKindIt;
        else if (args.kind == "ir")
            kindNumber = imgb::kKindIr;
        else if (!ParseNumber(args.kind, 15, &kindNumber))
            return UsageError(name, "--kind is it, ir or a number 0-15");
        productId = imgb::MakeProductId(imgb::kProtocolSas, static_cast<uint8_t>(kindNumber),
                                        model->family);
    }
    if (nvdata.productId == imgb::NvdataSpec{}.productId && model)
        nvdata.productId = std::string("SAS ") + model->name;

    imgb::FirmwareSpec spec;
    spec.productId = productId;
    spec.fwVersion = args.version;
    spec.seqCodeVersion = seqCode;
    spec.nvdataMajorVersion =
        args.nvdataMajor.value_or(static_cast<uint16_t>(nvdata.version & 0xFF00));
    spec.flashLayoutFlags = (args.flash2Mb ? 0x1u : 0u) | (args.noSizeInquiry ? 0u : 0x2u);
    spec.nvdataLoadStartAddress = args.nvdataLoad;
    spec.mainImageSize = args.mainSize;
    nvdata.loadStartAddress = args.nvdataLoad;
    if (args.noNvdata && args.nvdataPlaced)
        return UsageError(name, "--nvdata and --no-nvdata exclude each other");
    for (imgb::ExtendedImage& ext : chain)
        if (ext.imageType == imgb::kExtTypeNvdata && ext.payload.empty())
            ext = imgb::NvdataImage(nvdata);
    if (!args.noNvdata && !args.nvdataPlaced) chain.push_back(imgb::NvdataImage(nvdata));
    if (args.badExt) {
        if (*args.badExt >= chain.size())
            return UsageError(name, "--bad-ext-checksum names no extended image");
        chain[*args.badExt].badChecksum = true;
    }
    spec.extendedImages = std::move(chain);
    args.faults.truncateTo = args.truncate;
    spec.faults = args.faults;
    return WriteOutput(name, args.out, imgb::BuildFirmwareImage(spec));
}

// ---- cbb and ombra ------------------------------------------------------------------------------

struct CbbArgs {
    imgb::CbbSpec spec;
    std::string out;
};

constexpr Option<CbbArgs> kCbbOptions[] = {
    {"version", "TEXT", "version text M.aa.bb.cc.dddd (default 1.00.00.00.0000)",
     SetText<&CbbArgs::spec, &imgb::CbbSpec::version>},
    {"size", "N", "length of the block (default 0x800)",
     SetNumberUpTo<0x1000000, &CbbArgs::spec, &imgb::CbbSpec::size>},
    {"bad-magic", nullptr, "fault: no BTBL magic",
     SetFlag<&CbbArgs::spec, &imgb::CbbSpec::badMagic>},
    {"out", "FILE", "where to write the block", SetText<&CbbArgs::out>},
};

int RunCbb(const char* name, int argc, char** argv) {
    CbbArgs args;
    if (int status = ParseOptions<CbbArgs>(name, argc, argv, kCbbOptions, args)) return status;
    if (!imgb::IsCbbVersionText(args.spec.version))
        return UsageError(name,
                          "--version \"" + args.spec.version + "\" is not like 1.02.03.04.0005");
    return WriteOutput(name, args.out, imgb::BuildCommonBootBlock(args.spec));
}

struct OmbraArgs {
    imgb::OmbraSpec spec;
    imgb::CbbSpec cbb;
    std::string out, cbbFile;
    bool withCbb = false;
};

// Either option of the built block asks for one.
template <auto Set>
std::string SetBuiltCbb(OmbraArgs& args, std::string_view text) {
    args.withCbb = true;
    return Set(args, text);
}

constexpr Option<OmbraArgs> kOmbraOptions[] = {
    {"size", "N", "bytes before the boot block (default 0x8000)",
     SetNumberUpTo<0x10000000, &OmbraArgs::spec, &imgb::OmbraSpec::size>},
    {"cbb", "FILE", "end with this common boot block, at a multiple of 0x20000",
     SetText<&OmbraArgs::cbbFile>},
    {"cbb-version", "TEXT", "end with a common boot block built with this version",
     SetBuiltCbb<SetText<&OmbraArgs::cbb, &imgb::CbbSpec::version>>},
    {"cbb-size", "N", "length of that built block (default 0x800)",
     SetBuiltCbb<SetNumberUpTo<0x1000000, &OmbraArgs::cbb, &imgb::CbbSpec::size>>},
    {"out", "FILE", "where to write the image", SetText<&OmbraArgs::out>},
};

int RunOmbra(const char* name, int argc, char** argv) {
    OmbraArgs args;
    if (int status = ParseOptions<OmbraArgs>(name, argc, argv, kOmbraOptions, args)) return status;
    imgb::OmbraSpec& spec = args.spec;
    if (!args.cbbFile.empty() && args.withCbb)
        return UsageError(name, "--cbb and --cbb-version exclude each other");
    if (!args.cbbFile.empty() && !ReadFile(args.cbbFile, &spec.cbb))
        return UsageError(name, "cannot read " + args.cbbFile);
    if (args.withCbb) {
        if (!imgb::IsCbbVersionText(args.cbb.version))
            return UsageError(
                name, "--cbb-version \"" + args.cbb.version + "\" is not like 1.02.03.04.0005");
        spec.cbb = imgb::BuildCommonBootBlock(args.cbb);
    }
    return WriteOutput(name, args.out, imgb::BuildOmbraImage(spec));
}

// ---- rom and region -----------------------------------------------------------------------------

struct RomArgs {
    imgb::RomSpec spec;
    std::string type = "x86", out, versionBytes;
    std::optional<uint32_t> biosVersion, efiVersion;
    bool notLast = false;
};

using R = RomArgs;
using imgb::RomSpec;
constexpr Option<R> kRomOptions[] = {
    {"type", "x86|efi|fcode|N", "code type (default x86)", SetText<&R::type>},
    {"vendor-id", "X", "PCI vendor id (default 0x1000)", SetNumber<&R::spec, &RomSpec::vendorId>},
    {"device", "X", "PCI device id (default 0x0054)", SetNumber<&R::spec, &RomSpec::deviceId>},
    {"structure-revision", "N", "PCI data structure revision (default 3)",
     SetNumber<&R::spec, &RomSpec::structureRevision>},
    {"code-revision", "X", "code revision level", SetNumber<&R::spec, &RomSpec::codeRevision>},
    {"version-bytes", "A,B", "the two version bytes after the structure",
     SetText<&R::versionBytes>},
    {"bios-version", "A.B.C.D", "x86/FCODE: code revision A<<8|B, version bytes C and D",
     SetVersion<&R::biosVersion>},
    {"efi-version", "A.B.C.D", "EFI: code revision A<<13|B<<8|C<<4|D", SetVersion<&R::efiVersion>},
    {"blocks", "N", "length in 512-byte blocks (default 4)",
     SetNumberUpTo<0xFFFF, &R::spec, &RomSpec::blocks>},
    {"pcir-offset", "X", "offset of the PCI data structure (default 0x1c)",
     SetNumber<&R::spec, &RomSpec::pcirOffset>},
    {"not-last", nullptr, "clear the indicator (more images follow)", SetFlag<&R::notLast>},
    {"bad-checksum", nullptr, "fault: bytes do not sum to zero",
     SetFlag<&R::spec, &RomSpec::badChecksum>},
    {"out", "FILE", "where to write the image", SetText<&R::out>},
};

int RunRom(const char* name, int argc, char** argv) {
    RomArgs args;
    if (int status = ParseOptions<RomArgs>(name, argc, argv, kRomOptions, args)) return status;
    imgb::RomSpec& spec = args.spec;
    const std::string& type = args.type;
    uint64_t code = 0;
    if (type == "x86")
        spec.codeType = imgb::kCodeTypeX86;
    else if (type == "efi")
        spec.codeType = imgb::kCodeTypeEfi;
    else if (type == "fcode")
        spec.codeType = imgb::kCodeTypeFcode;
    else if (ParseNumber(type, 0xFF, &code))
        spec.codeType = static_cast<uint8_t>(code);
    else
        return UsageError(name, "--type is x86, efi, fcode or a number");
    if (args.biosVersion && args.efiVersion)
        return UsageError(name, "--bios-version and --efi-version exclude each other");
    if (args.biosVersion) {
        const uint32_t biosVersion = *args.biosVersion;
        spec.codeRevision = static_cast<uint16_t>(biosVersion >> 16);
        spec.versionBytes[0] = static_cast<uint8_t>(biosVersion >> 8);
        spec.versionBytes[1] = static_cast<uint8_t>(biosVersion);
    }
    if (args.efiVersion) {
        const uint32_t efiVersion = *args.efiVersion;
        const uint32_t a = efiVersion >> 24, b = (efiVersion >> 16) & 0xFF,
                       c = (efiVersion >> 8) & 0xFF, d = efiVersion & 0xFF;
        if (a > 7 || b > 31 || c > 15 || d > 15)
            return UsageError(name, "--efi-version parts are at most 7.31.15.15");
        spec.codeRevision = static_cast<uint16_t>(a << 13 | b << 8 | c << 4 | d);
    }
    if (const std::string& versionBytes = args.versionBytes; !versionBytes.empty()) {
        size_t comma = versionBytes.find(',');
        uint64_t first = 0, second = 0;
        if (comma == std::string::npos ||
            !ParseNumber(std::string_view(versionBytes).substr(0, comma), 0xFF, &first) ||
            !ParseNumber(std::string_view(versionBytes).substr(comma + 1), 0xFF, &second))
            return UsageError(name, "--version-bytes is two bytes like 0x07,0x15");
        spec.versionBytes[0] = static_cast<uint8_t>(first);
        spec.versionBytes[1] = static_cast<uint8_t>(second);
    }
    if (spec.blocks == 0) return UsageError(name, "--blocks is at least 1");
    spec.lastImage = !args.notLast;
    return WriteOutput(name, args.out, imgb::BuildRomImage(spec));
}

struct RegionArgs {
    std::vector<Bytes> roms;
    std::vector<imgb::TrailingRecord> records;
    std::string out;
    bool keepIndicators = false;
};

std::string AddRom(RegionArgs& args, std::string_view text) {
    Bytes rom;
    if (!ReadFile(std::string(text), &rom) || rom.empty())
        return "cannot read " + std::string(text);
    args.roms.push_back(std::move(rom));
    return {};
}

std::string AddRecord(RegionArgs& args, std::string_view value) {
    imgb::TrailingRecord record;
    std::string text(value);
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    uint64_t cls = 0, id = 0, length = record.length;
    if (parts.size() < 2 || parts.size() > 3 || !ParseNumber(parts[0], 15, &cls) ||
        !ParseNumber(parts[1], 0xFFFF, &id) ||
        (parts.size() == 3 && (!ParseNumber(parts[2], 0x1000000, &length) || length < 0x64)))
        return "\"" + text + "\" is not CLASS:ID[:LENGTH] with LENGTH at least 0x64";
    record.recordClass = static_cast<uint8_t>(cls);
    record.identifier = static_cast<uint16_t>(id);
    record.length = static_cast<uint32_t>(length);
    args.records.push_back(record);
    return {};
}

constexpr Option<RegionArgs> kRegionOptions[] = {
    {"rom", "FILE", "a ROM image, in chain order (repeat)", AddRom},
    {"record", "CLASS:ID[:LEN]", "a trailing record, e.g. 1:0x102 or 3:0x110:0x80 (repeat)",
     AddRecord},
    {"keep-indicators", nullptr, "leave indicators and checksums of the ROMs as they are",
     SetFlag<&RegionArgs::keepIndicators>},
    {"out", "FILE", "where to write the region", SetText<&RegionArgs::out>},
};

int RunRegion(const char* name, int argc, char** argv) {
    RegionArgs args;
    if (int status = ParseOptions<RegionArgs>(name, argc, argv, kRegionOptions, args))
        return status;
    if (args.roms.empty() && args.records.empty())
        return UsageError(name, "give at least one --rom or --record");
    return WriteOutput(
        name, args.out,
        imgb::BuildBootServicesRegion(args.roms, args.records, !args.keepIndicators));
}

// ---- vpd and info -------------------------------------------------------------------------------

struct VpdArgs {
    imgb::VpdSpec spec;
    std::string out;
};

template <std::vector<imgb::VpdKeyword> imgb::VpdSpec::*List>
std::string AddKeyword(VpdArgs& args, std::string_view text) {
    size_t equals = text.find('=');
    if (equals != 2) return "\"" + std::string(text) + "\" is not KW=VALUE with a two-character KW";
    if (text.size() - 3 > 0xFF) return "a keyword value holds at most 255 bytes";
    (args.spec.*List).push_back({std::string(text.substr(0, 2)), std::string(text.substr(3))});
    return {};
}

using imgb::VpdSpec;
constexpr Option<VpdArgs> kVpdOptions[] = {
    {"identifier", "TEXT", "identifier string (default \"Kelmar SAS HBA\")",
     SetText<&VpdArgs::spec, &VpdSpec::identifier>},
    {"ro", "KW=VALUE", "read-only keyword, e.g. V3=01.32.00.00 (repeat)",
     AddKeyword<&VpdSpec::readOnly>},
    {"rw", "KW=VALUE", "writable keyword (repeat)", AddKeyword<&VpdSpec::writable>},
    {"rw-size", "N", "bytes of the closing RW keyword (default 8)",
     SetNumberUpTo<0xFF, &VpdArgs::spec, &VpdSpec::rwSize>},
    {"size", "N", "size of the VPD area (default 256)",
     SetNumberUpTo<0x10000, &VpdArgs::spec, &VpdSpec::size>},
    {"out", "FILE", "where to write the VPD bytes", SetText<&VpdArgs::out>},
};

int RunVpd(const char* name, int argc, char** argv) {
    VpdArgs args;
    if (int status = ParseOptions<VpdArgs>(name, argc, argv, kVpdOptions, args)) return status;
    Bytes vpd = imgb::BuildVpd(args.spec);
    if (vpd.empty()) return UsageError(name, "the keywords do not fit in --size bytes");
    return WriteOutput(name, args.out, vpd);
}

// `info` takes the files to describe, and --json for the machine-readable form.
struct InfoArgs {
    bool json = false;
};

constexpr Option<InfoArgs> kInfoOptions[] = {
    {"json", nullptr, "describe the files as one JSON document (the schema tessel ships)",
     SetFlag<&InfoArgs::json>},
};

int RunInfo(const char* name, int argc, char** argv) {
    std::vector<std::string> files;
    InfoArgs args;
    if (int status = ParseOptions<InfoArgs>(name, argc, argv, kInfoOptions, args, &files))
        return status;
    if (files.empty()) return UsageError(name, "give the file to describe");
    int status = 0;
    JsonWriter described;
    described.BeginArray();
    for (const std::string& file : files) {
        Bytes bytes;
        const bool read = ReadFile(file, &bytes);
        if (!read) {
            std::fprintf(stderr, "tessel-image info: cannot read %s\n", file.c_str());
            status = kExitFailure;
        }
        if (args.json) {
            described.BeginObject();
            described.Key("path");
            described.String(file.data(), file.size());
            described.Key("readable");
            described.Bool(read);
            if (read)
                imgb::WriteImageFacts(&described, imgb::ReadImageFacts(bytes.data(), bytes.size()));
            described.EndObject();
            continue;
        }
        if (!read) continue;
        if (files.size() > 1) std::printf("%s:\n", file.c_str());
        std::fputs(imgb::DescribeImage(bytes.data(), bytes.size()).c_str(), stdout);
    }
    described.EndArray();
    if (args.json) {
        JsonWriter document;
        document.BeginObject();
        document.Key("format");
        document.String("tessel-output");
        document.Key("format_version");
        document.Number(1);
        document.Key("program");
        document.String("tessel-image");
        document.Key("command");
        document.String("info");
        document.Key("exit_status");
        document.Number(status);
        document.Key("files");
        document.Value(described);
        document.EndObject();
        std::printf("%s\n", document.text().c_str());
    }
    return status;
}

constexpr Subcommand kSubcommands[] = {
    {"firmware", "firmware image: main header and extended images", RunFirmware},
    {"cbb", "common boot block of a T470", RunCbb},
    {"ombra", "Ombra firmware image, optionally ending in a common boot block", RunOmbra},
    {"rom", "one PCI expansion ROM image (x86 BIOS, EFI, FCODE)", RunRom},
    {"region", "boot-services region: ROM images and trailing records", RunRegion},
    {"vpd", "VPD bytes of manufacturing page 1", RunVpd},
    {"info", "describe files (FILE...)", RunInfo},
};

int Usage(FILE* to) {
    std::fprintf(to,
                 "Usage: tessel-image COMMAND [OPTIONS]\n"
                 "Builds the images tessel reads, or describes them.\n\nCommands:\n");
    for (const Subcommand& sub : kSubcommands)
        std::fprintf(to, "  %-10s %s\n", sub.name, sub.summary);
    std::fprintf(
        to,
        "\n\"tessel-image COMMAND --help\" lists a command's options. Numbers are decimal or\n"
        "hexadecimal with 0x. Example:\n"
        "  tessel-image firmware --chip T420E --revision 2 --version 1.32.0.0 \\\n"
        "      --bootloader 4096 --out fw.bin\n");
    return to == stdout ? 0 : kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(stderr);
    std::string_view command = argv[1];
    if (command == "help" || command == "--help" || command == "-h") return Usage(stdout);
    for (const Subcommand& sub : kSubcommands)
        if (command == sub.name) return sub.run(sub.name, argc - 2, argv + 2);
    std::fprintf(stderr, "tessel-image: unknown command \"%s\"\n", argv[1]);
    return Usage(stderr);
}

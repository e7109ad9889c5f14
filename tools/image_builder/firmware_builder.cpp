// Firmware images: the main header, its filler and the chain of extended images.
#include <algorithm>

#include "common/bytes.h"
#include "tools/image_builder/filler.h"
#include "tools/image_builder/image_builder.h"

namespace imgb {
namespace {

// The smallest NVDATA payload NvdataImage allocates, so every fixed field it writes lands inside
// the payload even when spec.size is smaller.
constexpr size_t kNvdataHeaderAndIdentity = 0x64;

// Where a fixed-width text field of the NVDATA identity goes: padded with spaces, cut to width.
void WritePaddedText(ByteWriter& writer, size_t offset, const std::string& text, size_t width) {
    // Writes exactly `width` bytes: longer text is cut and shorter text is padded with spaces, so
    // "ACME" in 8 bytes becomes "ACME" followed by four spaces.
    for (size_t i = 0; i < width; ++i)
        writer.U8(offset + i, static_cast<uint8_t>(i < text.size() ? text[i] : ' '));
}

// The payload is `size` rounded up to whole words and filled entirely with the seeded pattern. The
// load address stays 0.
ExtendedImage FillerImage(uint8_t type, size_t size, uint32_t seed) {
    ExtendedImage image;
    image.imageType = type;
    image.payload.resize(RoundUpToWord(size));
    ByteWriter writer(image.payload.data(), image.payload.size());
    WriteFiller(writer, 0, image.payload.size(), seed);
    return image;
}

}  // namespace

ExtendedImage BootloaderImage(size_t size) {
    return FillerImage(kExtTypeBootloader, size, 4);
}

ExtendedImage InitializationImage(size_t size) {
    return FillerImage(kExtTypeInitialization, size, 5);
}

ExtendedImage NvdataImage(const NvdataSpec& spec) {
    ExtendedImage image;
    image.imageType = kExtTypeNvdata;
    image.loadStartAddress = spec.loadStartAddress;
    // The size is at least 0x64 and then rounded to words: the default 0x100 stays 0x100, and 0x10
    // grows to 0x64.
    image.payload.resize(RoundUpToWord(std::max(spec.size, kNvdataHeaderAndIdentity)));
    ByteWriter nvdata(image.payload.data(), image.payload.size());
    // Offsets from the start of the NVDATA, which sits right after the extended header.
    uint32_t first = kNvdataSignature1;
    // Omitting writes zero, and corrupting flips bit 16. With both set the field reads 0x00010000.
    if (spec.omitFirstSignature) first = 0;
    if (spec.corruptFirstSignature) first ^= 0x00010000;
    nvdata.U32(0x00, first);
    nvdata.U8(0x04, 0xF8);
    // The length field is only 16 bits, so larger payloads report 0xFFFF.
    nvdata.U16(0x06, static_cast<uint16_t>(std::min<size_t>(image.payload.size(), 0xFFFF)));
    nvdata.U16(0x08, spec.version);
    const uint8_t fixed[] = {0x09, 0x02, 0x01, 0x10};
    nvdata.Copy(0x0C, fixed, sizeof fixed);
    uint32_t second = kNvdataSignature2;
    if (spec.omitSecondSignature) second = 0;
    if (spec.corruptSecondSignature) second ^= 0x00010000;
    // The second signature takes the same omit and corrupt handling as the first, each controlled
    // by its own flags.
    nvdata.U32(0x24, second);
    WritePaddedText(nvdata, 0x28, spec.vendorId, 8);
    WritePaddedText(nvdata, 0x30, spec.productId, 16);
    return image;
}

// The block is copied as it is and zero-padded to a word boundary. It shares type 5 with the
// initialization image.
ExtendedImage CommonBootBlockImage(const Bytes& cbb) {
    ExtendedImage image;
    image.imageType = kExtTypeInitialization;
    image.payload = cbb;
    image.payload.resize(RoundUpToWord(cbb.size()));
    return image;
}

Bytes BuildFirmwareImage(const FirmwareSpec& spec) {
    // The main image is at least the header size, rounded to words: 0x1001 becomes 0x1004, and
    // 0x10 becomes the header size.
    const size_t mainSize = RoundUpToWord(std::max(spec.mainImageSize, kFwMainHeaderSize));
    std::vector<size_t> offsets;
    size_t total = mainSize;
    // The first pass fixes where each header goes. Each one starts where the previous image ended,
    // at its 24-byte header plus word-rounded payload. For example, 0x1004 is followed by 0x1004 +
    // 0x18 + 0x204 = 0x1220.
    for (const ExtendedImage& ext : spec.extendedImages) {
        offsets.push_back(total);
        total += kExtImageHeaderSize + RoundUpToWord(ext.payload.size());
    }

    // The buffer starts zeroed, so header bytes that are never written, and both checksum fields,
    // read 0 until they are set.
    Bytes file(total);
    ByteWriter writer(file.data(), file.size());
    // Filler covers only the bytes after the header, up to mainSize. The header keeps zeros except
    // for the fields written below.
    WriteFiller(writer, kFwMainHeaderSize, mainSize, spec.fwVersion);
    writer.U32(kFwSignature0Offset, kFwSignature0);
    // The complement is written before any checksum is taken, so a file with a bad signature still
    // sums to zero.
    writer.U32(kFwSignature1Offset, spec.faults.badSignature ? ~kFwSignature1 : kFwSignature1);
    writer.U32(kFwSignature2Offset, kFwSignature2);
    writer.U16(0x10, spec.nvdataMajorVersion);
    writer.U32(0x14, spec.flashLayoutFlags);
    writer.U16(0x22, spec.productId);
    writer.U32(0x24, spec.fwVersion);
    writer.U32(0x28, spec.seqCodeVersion);
    writer.U32(0x2C, static_cast<uint32_t>(mainSize));
    // This links to the first extended header, or is 0 when there is none.
    writer.U32(0x30, static_cast<uint32_t>(offsets.empty() ? 0 : offsets.front()));
    writer.U32(0xB4, spec.nvdataLoadStartAddress);

    for (size_t i = 0; i < offsets.size(); ++i) {
        const ExtendedImage& ext = spec.extendedImages[i];
        const size_t at = offsets[i];
        const size_t size = kExtImageHeaderSize + RoundUpToWord(ext.payload.size());
        // Each header links to the next header's absolute file offset, and the last one links to
        // 0.
        uint32_t next = static_cast<uint32_t>(i + 1 < offsets.size() ? offsets[i + 1] : 0);
        if (i + 1 == offsets.size()) {
            // Faults only touch the last link. When both are set, chainLoops wins because it is
            // assigned second.
            if (spec.faults.lastLinkPastEnd) next = static_cast<uint32_t>(total + 0x100);
            if (spec.faults.chainLoops) next = static_cast<uint32_t>(offsets.front());
        }
        writer.U8(at + 0x00, ext.imageType);
        writer.U32(at + 0x08, static_cast<uint32_t>(size));
        writer.U32(at + 0x0C, next);
        writer.U32(at + 0x10, ext.loadStartAddress);
        writer.Copy(at + kExtImageHeaderSize, ext.payload.data(), ext.payload.size());
        // The sum runs over the header and payload while the checksum field at +4 is still zero.
        // Negating it makes the image's words sum to zero, so a good image adds nothing to the
        // whole-file sum.
        uint32_t checksum = 0u - WordSum(file.data() + at, size);
        // Adding 1 leaves this image's own word sum at 1.
        if (ext.badChecksum) checksum += 1;
        writer.U32(at + 0x04, checksum);
    }
    // With no extended images, the past-end fault goes on the main header's link instead.
    if (offsets.empty() && spec.faults.lastLinkPastEnd)
        writer.U32(0x30, static_cast<uint32_t>(total + 0x100));
    // This is set before the main checksum, so the file still sums to zero with the false size.
    if (spec.faults.imageSizePastEnd) writer.U32(0x2C, static_cast<uint32_t>(total + 0x1000));

    // This must be the last field written: the word at 0x1C is still zero here, and any change
    // after it would break the zero sum. It covers the extended images too, so it balances an
    // extended image whose own sum was left at 1.
    uint32_t checksum = 0u - WordSum(file.data(), file.size());
    if (spec.faults.badChecksum) checksum += 1;
    writer.U32(0x1C, checksum);

    // Truncation happens after the checksums, so the short file keeps the full file's sums. A
    // value of 0, or one no shorter than the file, keeps it whole.
    if (spec.faults.truncateTo != 0 && spec.faults.truncateTo < file.size())
        file.resize(spec.faults.truncateTo);
    return file;
}

bool StandardFirmwareSpec(uint16_t deviceId, uint8_t pciRevision, uint32_t fwVersion,
                          FirmwareSpec* spec) {
    // Both a table row and a listed revision are needed. On failure *spec is left untouched.
    const ChipModel* model = FindChipModelByDevice(deviceId);
    uint32_t seqCode = 0;
    if (!model || !SeqCodeVersionFor(deviceId, pciRevision, &seqCode)) return false;
    constexpr uint32_t kNvdataLoadAddress = 0x00FF8000;
    *spec = FirmwareSpec{};
    // For example, device 0x0054 (family 2) gives 0x2202, and 0x0062 (family 3) gives 0x2203.
    spec->productId = MakeProductId(kProtocolSas, kKindIt, model->family);
    spec->fwVersion = fwVersion;
    spec->seqCodeVersion = seqCode;
    spec->nvdataMajorVersion = 0x2D00;
    spec->flashLayoutFlags = 0x2;
    spec->nvdataLoadStartAddress = kNvdataLoadAddress;
    spec->mainImageSize = 0x4000;
    spec->extendedImages.push_back(BootloaderImage(0x1000));
    // Only the T470 family gets four extended images; the others get bootloader and NVDATA only.
    if (model->family == kChipFamilyT470) {
        spec->extendedImages.push_back(InitializationImage(0x800));
        // Right before the last image, so that taking it out leaves every link right.
        spec->extendedImages.push_back(CommonBootBlockImage(BuildCommonBootBlock(CbbSpec{})));
    }
    NvdataSpec nvdata;
    // For example, "SAS " followed by the model's name, cut or padded to 16 bytes by NvdataImage.
    nvdata.productId = std::string("SAS ") + model->name;
    nvdata.loadStartAddress = kNvdataLoadAddress;
    spec->extendedImages.push_back(NvdataImage(nvdata));
    return true;
}

}  // namespace imgb

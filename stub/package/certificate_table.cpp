#include "stub/package/certificate_table.h"

#include <vector>

#include "common/bytes.h"

namespace {

constexpr uint64_t kNewHeaderPointer = 0x3C;  // e_lfanew
constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kOptionalHeaderStart = 4 + kFileHeaderSize;
constexpr size_t kOptionalSizeField = 4 + 16;
constexpr size_t kChecksumField = 64;
constexpr uint32_t kSecurityEntry = 4;
constexpr uint32_t kDirectoryEntrySize = 8;

// Where the two optional-header layouts keep the directory count and the directories.
struct OptionalLayout {
    uint16_t magic;
    size_t countField;
    size_t directories;
};
constexpr OptionalLayout kLayouts[] = {
    {0x10B, 92, 96},    // PE32
    {0x20B, 108, 112},  // PE32+
};

CertificateTable Damaged(CertificateTable table, const char* why) {
    table.state = CertificateTableState::kDamaged;
    table.damage = why;
    return table;
}

}  // namespace

CertificateTable ReadCertificateTable(FileReader& file) {
    CertificateTable table;
    uint8_t dos[kNewHeaderPointer + 4];
    if (!file.ReadExact(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return table;
    const uint64_t header = ByteReader(dos, sizeof dos).U32(kNewHeaderPointer);

    uint8_t fixed[kOptionalHeaderStart + 2];
    if (!file.ReadExact(header, fixed, sizeof fixed)) return table;
    ByteReader start(fixed, sizeof fixed);
    if (start.U32(0) != 0x00004550) return table;  // "PE\0\0"
    const uint16_t optionalSize = start.U16(kOptionalSizeField);
    const uint16_t magic = start.U16(kOptionalHeaderStart);
    const OptionalLayout* layout = nullptr;
    for (const OptionalLayout& l : kLayouts)
        if (l.magic == magic) layout = &l;
    if (!layout) return table;

    std::vector<uint8_t> optional(optionalSize);
    if (!file.ReadExact(header + kOptionalHeaderStart, optional.data(), optional.size()))
        return table;
    ByteReader r(optional.data(), optional.size());
    const size_t entry = layout->directories + kSecurityEntry * kDirectoryEntrySize;
    if (r.U32(layout->countField) <= kSecurityEntry || !r.Has(entry, kDirectoryEntrySize))
        return table;
    table.state = CertificateTableState::kNone;
    table.entryOffset = header + kOptionalHeaderStart + entry;
    table.checksumOffset = header + kOptionalHeaderStart + kChecksumField;
    table.offset = r.U32(entry);
    table.size = r.U32(entry + 4);
    if (table.offset == 0 && table.size == 0) return table;

    if (table.offset == 0 || table.size == 0)
        return Damaged(table, "the security entry gives no place or no size");
    if (uint64_t{table.offset} + table.size > file.Size())
        return Damaged(table, "the certificate table runs past the end of the file");
    uint8_t certificate[kCertificateHeaderSize];
    if (table.size < kCertificateHeaderSize ||
        !file.ReadExact(table.offset, certificate, sizeof certificate))
        return Damaged(table, "the certificate table is too short for its header");
    ByteReader c(certificate, sizeof certificate);
    table.certificateLength = c.U32(0);
    table.revision = c.U16(4);
    table.type = c.U16(6);
    if (table.certificateLength < kCertificateHeaderSize || table.certificateLength > table.size)
        return Damaged(table, "the certificate's length does not fit its table");
    table.state = CertificateTableState::kPresent;
    return table;
}

std::string DescribeCertificate(const CertificateTable& table) {
    std::string text = table.type == kCertificateTypePkcsSignedData ? "PKCS#7 signed data"
                       : table.type == kCertificateTypeX509
                           ? "X.509 certificate"
                           : "certificate type " + std::to_string(table.type);
    const char* revision = table.revision == kCertificateRevision2   ? "2.0"
                           : table.revision == kCertificateRevision1 ? "1.0"
                                                                     : nullptr;
    text += " (WIN_CERTIFICATE revision ";
    text += revision ? revision : std::to_string(table.revision);
    return text + ")";
}

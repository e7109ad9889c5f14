// The certificate table of a Windows executable, where its Authenticode signature lives. The
// security entry of the PE optional header's data directories gives its place as a file offset
// (unlike the other entries, which are memory addresses); the table starts with a WIN_CERTIFICATE
// header. Signing tools append the table at the end of the file and write its place and a fresh PE
// checksum into the headers, inside the first 512 bytes, which the package checksum leaves out.
#pragma once

#include <cstdint>
#include <string>

#include "stub/package/file_reader.h"

// WIN_CERTIFICATE revisions and types.
constexpr uint16_t kCertificateRevision1 = 0x0100;
constexpr uint16_t kCertificateRevision2 = 0x0200;
constexpr uint16_t kCertificateTypeX509 = 0x0001;
constexpr uint16_t kCertificateTypePkcsSignedData = 0x0002;
constexpr uint32_t kCertificateHeaderSize = 8;

enum class CertificateTableState {
    kNotExecutable,  // no 'MZ' file with a 'PE' header whose directories reach the security entry
    kNone,           // an executable whose security entry is empty
    kPresent,        // the entry names a table in the file holding a whole WIN_CERTIFICATE
    kDamaged,        // the entry names something that cannot be a table; `damage` says why
};

struct CertificateTable {
    CertificateTableState state = CertificateTableState::kNotExecutable;
    uint64_t entryOffset = 0;        // file offset of the 8-byte security entry
    uint64_t checksumOffset = 0;     // file offset of the optional header's CheckSum
    uint32_t offset = 0;             // the table's file offset, as the entry gives it
    uint32_t size = 0;               // the table's size, as the entry gives it
    uint32_t certificateLength = 0;  // the first WIN_CERTIFICATE: its length, revision and type
    uint16_t revision = 0;
    uint16_t type = 0;
    std::string damage;

    bool executable() const { return state != CertificateTableState::kNotExecutable; }
    bool present() const { return state == CertificateTableState::kPresent; }
    // Whether the security entry names anything at all, whole or damaged.
    bool named() const { return present() || state == CertificateTableState::kDamaged; }
};

CertificateTable ReadCertificateTable(FileReader& file);

// "PKCS#7 signed data (WIN_CERTIFICATE revision 2.0)" and the like.
std::string DescribeCertificate(const CertificateTable& table);

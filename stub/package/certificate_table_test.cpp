#include "stub/package/certificate_table.h"

#include <gtest/gtest.h>

#include <functional>

#include "stub/package/test_package.h"

using namespace testpkg;

namespace {

CertificateTable Read(const std::string& file) {
    MemoryFileReader reader(file);
    return ReadCertificateTable(reader);
}

void SetU32(std::string& file, size_t at, uint32_t value) {
    ByteWriter(file.data(), file.size()).U32(at, value);
}

}  // namespace

TEST(CertificateTable, SignedExecutablesOfBothLayoutsShowTheirTable) {
    for (const bool pe32plus : {true, false}) {
        SCOPED_TRACE(pe32plus ? "PE32+" : "PE32");
        const std::string image = PeStubImage(1021, pe32plus);
        const CertificateTable none = Read(image);
        EXPECT_EQ(none.state, CertificateTableState::kNone);
        EXPECT_EQ(none.entryOffset, SecurityEntryOffset(pe32plus));
        EXPECT_EQ(none.checksumOffset, 256u + 24 + 64);
        // Both fields a signing tool writes lie where the package checksum does not look.
        EXPECT_LT(none.entryOffset + 8, 512u);

        const CertificateTable table = Read(Signed(image, std::string(1500, 'c'), pe32plus));
        ASSERT_EQ(table.state, CertificateTableState::kPresent) << table.damage;
        EXPECT_EQ(table.offset, 1024u);  // after padding to a multiple of 8
        EXPECT_EQ(table.size, 1512u);
        EXPECT_EQ(table.certificateLength, 1508u);
        EXPECT_EQ(DescribeCertificate(table), "PKCS#7 signed data (WIN_CERTIFICATE revision 2.0)");
    }
}

TEST(CertificateTable, WhatCannotBeATableIsNamedAsSuch) {
    const std::string image = PeStubImage();
    const std::string signed_ = Signed(image, std::string(100, 'c'));
    const size_t entry = SecurityEntryOffset();
    const struct {
        const char* what;
        std::function<void(std::string&)> change;
        CertificateTableState state;
        const char* damage;
    } cases[] = {
        {"no MZ", [](std::string& f) { f[0] = 'X'; }, CertificateTableState::kNotExecutable, ""},
        {"header pointer past the end", [](std::string& f) { SetU32(f, 0x3C, 0xFFFFFF00); },
         CertificateTableState::kNotExecutable, ""},
        {"no PE signature", [](std::string& f) { f[258] = 'X'; },
         CertificateTableState::kNotExecutable, ""},
        {"unknown optional header", [](std::string& f) { SetU32(f, kPeOptional, 0x107); },
         CertificateTableState::kNotExecutable, ""},
        {"four directories only", [](std::string& f) { SetU32(f, kPeOptional + 108, 4); },
         CertificateTableState::kNotExecutable, ""},
        {"optional header too short for the entry",
         [](std::string& f) { ByteWriter(f.data(), f.size()).U16(256 + 20, 112 + 32); },
         CertificateTableState::kNotExecutable, ""},
        {"a size without a place", [&](std::string& f) { SetU32(f, entry, 0); },
         CertificateTableState::kDamaged, "the security entry gives no place or no size"},
        {"past the end", [&](std::string& f) { SetU32(f, entry + 4, 4096); },
         CertificateTableState::kDamaged, "the certificate table runs past the end of the file"},
        {"shorter than its header", [&](std::string& f) { SetU32(f, entry + 4, 4); },
         CertificateTableState::kDamaged, "the certificate table is too short for its header"},
        {"a certificate longer than the table", [&](std::string& f) { SetU32(f, 1024, 200); },
         CertificateTableState::kDamaged, "the certificate's length does not fit its table"},
        {"a certificate shorter than its header", [&](std::string& f) { SetU32(f, 1024, 7); },
         CertificateTableState::kDamaged, "the certificate's length does not fit its table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = signed_;
        c.change(file);
        const CertificateTable table = Read(file);
        EXPECT_EQ(table.state, c.state);
        EXPECT_EQ(table.damage, c.damage);
    }
    EXPECT_EQ(Read("MZ").state, CertificateTableState::kNotExecutable);
}

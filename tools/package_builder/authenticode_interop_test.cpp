// Packages built by wyvern-pack and then signed by osslsigncode, as a publisher on Linux signs
// them: osslsigncode accepts the signature and wyvern-pack still finds, checks and extracts the
// package behind it, whether the manifest reserves signature space, the package is spanned or the
// stub came signed. The stub here is a minimal PE image, enough for osslsigncode to sign.
#include <gtest/gtest.h>

#include "stub/package/test_package.h"
#include "testing/process_runner.h"

namespace {

ProcessResult Pack(std::vector<std::string> arguments) {
    return RunProcess({WYVERN_PACK_PATH, std::move(arguments), {}, {}, {}});
}

ProcessResult Tool(const char* program, std::vector<std::string> arguments) {
    return RunProcess({program, std::move(arguments), {}, {}, {}});
}

std::string Line(const std::string& output, const std::string& key) {
    const size_t at = output.find("\n" + key);
    if (at == std::string::npos) return {};
    return output.substr(at + 1, output.find('\n', at + 1) - at - 1);
}

class AuthenticodeInterop : public ::testing::Test {
  protected:
    void SetUp() override {
        const ProcessResult made =
            Tool(OPENSSL_PATH,
                 {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                  dir.File("signer.key"), "-out", dir.File("signer.pem"), "-days", "2", "-subj",
                  "/CN=Kit Test Publisher", "-addext", "extendedKeyUsage=codeSigning"});
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        WriteTextFile(dir.File("stub.exe"), testpkg::PeStubImage(6001));
        WriteTextFile(dir.File("payload.bin"), std::string(90000, 'p') + "end");
        WriteTextFile(dir.File("notes.txt"), "notes\r\n");
    }
    std::string Manifest(const std::string& extra = "") {
        const std::string path = dir.File("package.manifest");
        WriteTextFile(path, "[package]\nstub = stub.exe\nbuild-stamp = 3900000000\n" + extra +
                                "\n[entry]\nname = Engine.exe*\nsource = payload.bin\n"
                                "method = stored\n[entry]\nname = notes.txt\nsource = notes.txt\n");
        return path;
    }
    ProcessResult Sign(const std::string& file) {
        const ProcessResult signed_ =
            Tool(OSSLSIGNCODE_PATH,
                 {"sign", "-certs", dir.File("signer.pem"), "-key", dir.File("signer.key"), "-h",
                  "sha256", "-in", file, "-out", file + ".signed"});
        std::rename((file + ".signed").c_str(), file.c_str());
        return signed_;
    }
    ProcessResult Check(const std::string& file) {
        return Tool(OSSLSIGNCODE_PATH, {"verify", "-CAfile", dir.File("signer.pem"), "-in", file});
    }
    // Signs `file` and checks it with both tools: the Authenticode line wyvern-pack prints must
    // name the table osslsigncode appended after the trailer, and the package must pass.
    void SignAndVerify(const std::string& file) {
        const std::string before = ReadTextFile(file);
        const ProcessResult listed = Pack({"list", file});
        ASSERT_EQ(listed.exitStatus, 0) << listed.err;
        const std::string trailerEnd = Line(listed.out, "TrailerEnd=");
        EXPECT_EQ(trailerEnd, "TrailerEnd=" + std::to_string(before.size() - extraAfterTrailer) +
                                  " FileSize=" + std::to_string(before.size()));
        EXPECT_EQ(Line(listed.out, "Authenticode="), "Authenticode=none");

        const ProcessResult signed_ = Sign(file);
        ASSERT_EQ(signed_.exitStatus, 0) << signed_.out << signed_.err;
        const ProcessResult checked = Check(file);
        EXPECT_EQ(checked.exitStatus, 0) << checked.out << checked.err;
        EXPECT_NE(checked.out.find("Signature verification: ok"), std::string::npos);

        const size_t after = ReadTextFile(file).size();
        const size_t table = (before.size() + 7) / 8 * 8;
        const ProcessResult verified = Pack({"verify", file});
        EXPECT_EQ(verified.exitStatus, 0) << verified.out << verified.err;
        EXPECT_EQ(Line(verified.out, "TrailerEnd="), trailerEnd.substr(0, trailerEnd.find(' ')) +
                                                         " FileSize=" + std::to_string(after));
        EXPECT_EQ(Line(verified.out, "Authenticode="),
                  "Authenticode=PKCS#7 signed data (WIN_CERTIFICATE revision 2.0), " +
                      std::to_string(after - table) + " bytes at " + std::to_string(table) +
                      ", after the trailer");
        EXPECT_NE(Line(verified.out, "Checksum ").find(" passes"), std::string::npos)
            << verified.out;
    }
    void ExpectExtracted(const std::string& package, const std::string& to) {
        const ProcessResult extracted = Pack({"extract", package, dir.File(to)});
        EXPECT_EQ(extracted.exitStatus, 0) << extracted.err;
        EXPECT_EQ(extracted.out, "Run=Engine.exe*\n");
        EXPECT_EQ(ReadTextFile(dir.File(to + "/Engine.exe")),
                  ReadTextFile(dir.File("payload.bin")));
        EXPECT_EQ(ReadTextFile(dir.File(to + "/notes.txt")), "notes\r\n");
    }

    TempDir dir;
    size_t extraAfterTrailer = 0;
};

TEST_F(AuthenticodeInterop, ASignedPackageStaysWholeWithOrWithoutReservedSpace) {
    for (const size_t reserved : {size_t{0}, size_t{4000}}) {
        SCOPED_TRACE(reserved);
        extraAfterTrailer = reserved;
        const ProcessResult built = Pack(
            {"build", Manifest("signature = " + std::to_string(reserved)), dir.File("setup.exe")});
        ASSERT_EQ(built.exitStatus, 0) << built.err;
        SignAndVerify(dir.File("setup.exe"));
        ExpectExtracted(dir.File("setup.exe"), "out" + std::to_string(reserved));
    }

    // A byte of the package changed after signing: osslsigncode and the package's own checksum
    // both notice.
    std::string bytes = ReadTextFile(dir.File("setup.exe"));
    bytes[6001 + 50000] ^= 1;
    WriteTextFile(dir.File("changed.exe"), bytes);
    EXPECT_NE(Check(dir.File("changed.exe")).exitStatus, 0);
    const ProcessResult refused = Pack({"verify", dir.File("changed.exe")});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(Line(refused.out, "Checksum ").find(" FAILS"), std::string::npos) << refused.out;
    EXPECT_EQ(refused.err, "wyvern-pack: " + dir.File("changed.exe") + ": checksum mismatch\n");
}

TEST_F(AuthenticodeInterop, SpannedDisksWithTheStubAreSignedEachOnItsOwn) {
    const ProcessResult built =
        Pack({"build", Manifest("disk-size = 40000"), dir.File("setup.exe")});
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    ASSERT_NE(built.out.find(dir.File("setup.exe.003")), std::string::npos) << built.out;
    SignAndVerify(dir.File("setup.exe"));
    SignAndVerify(dir.File("setup.exe.001"));
    const ProcessResult second = Pack({"list", dir.File("setup.exe.002")});
    EXPECT_EQ(Line(second.out, "Authenticode="), "Authenticode=none (not an executable)");
    ExpectExtracted(dir.File("setup.exe.001"), "out");
}

// A stub that comes signed (as a release's WyvernStub.exe does) is built in without its own
// signature, which would otherwise sit in the middle of the package, and the package is signed
// as a whole afterwards.
TEST_F(AuthenticodeInterop, AStubSignedOnItsOwnIsBuiltInWithoutItsSignature) {
    ASSERT_EQ(Sign(dir.File("stub.exe")).exitStatus, 0);
    ASSERT_EQ(Check(dir.File("stub.exe")).exitStatus, 0);
    const ProcessResult built = Pack({"build", Manifest(), dir.File("setup.exe")});
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    EXPECT_EQ(built.err,
              "wyvern-pack: the stub's own Authenticode signature is left out; sign the package "
              "once it is built\n");
    SignAndVerify(dir.File("setup.exe"));
    ExpectExtracted(dir.File("setup.exe"), "out");
}

}  // namespace

// wyvern-pack's keys and signatures checked by the openssl command line, and openssl's checked by
// wyvern-pack: the formats the README documents are the ones both read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/process_runner.h"

namespace {

ProcessResult Pack(std::vector<std::string> arguments) {
    return RunProcess({WYVERN_PACK_PATH, std::move(arguments), {}, {}, {}});
}

ProcessResult Openssl(std::vector<std::string> arguments) {
    return RunProcess({OPENSSL_PATH, std::move(arguments), {}, {}, {}});
}

// The command the README shows.
ProcessResult OpensslVerify(const std::string& publicKey, const std::string& file,
                            const std::string& signature) {
    return Openssl({"dgst", "-sha256", "-verify", publicKey, "-signature", signature, file});
}

class SigningInterop : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string data(300000, '\0');
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 9));
        WriteTextFile(dir.File("update.exe"), data);
        ASSERT_EQ(Pack({"keygen", dir.File("kit.pem"), dir.File("kit.pub")}).exitStatus, 0);
        ASSERT_EQ(Openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                           "-out", dir.File("ossl.pem")})
                      .exitStatus,
                  0);
        ASSERT_EQ(
            Openssl({"pkey", "-in", dir.File("ossl.pem"), "-pubout", "-out", dir.File("ossl.pub")})
                .exitStatus,
            0);
    }
    TempDir dir;
};

TEST_F(SigningInterop, OpensslAcceptsTheKitsSignaturesAndKeys) {
    const ProcessResult signed_ = Pack({"sign", dir.File("kit.pem"), dir.File("update.exe")});
    ASSERT_EQ(signed_.exitStatus, 0) << signed_.err;
    EXPECT_EQ(signed_.out, dir.File("update.exe.sig") + "\n");
    const ProcessResult verified =
        OpensslVerify(dir.File("kit.pub"), dir.File("update.exe"), dir.File("update.exe.sig"));
    EXPECT_EQ(verified.exitStatus, 0) << verified.err;
    EXPECT_EQ(verified.out, "Verified OK\n");
    // The private key file is one openssl reads and checks as well.
    EXPECT_EQ(Openssl({"pkey", "-in", dir.File("kit.pem"), "-noout", "-check"}).exitStatus, 0);

    // A signature by another key, and a changed file, are refused by both.
    ASSERT_EQ(
        Pack({"sign", dir.File("ossl.pem"), dir.File("update.exe"), "--out", dir.File("other.sig")})
            .exitStatus,
        0);
    EXPECT_NE(OpensslVerify(dir.File("kit.pub"), dir.File("update.exe"), dir.File("other.sig"))
                  .exitStatus,
              0);
    const ProcessResult refused =
        Pack({"check-signature", dir.File("kit.pub"), dir.File("update.exe"), "--signature",
              dir.File("other.sig")});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err,
              "wyvern-pack: REFUSED: " + dir.File("update.exe") + " - bad signature\n");
}

TEST_F(SigningInterop, TheKitAcceptsOpensslsSignaturesAndRefusesTamperedFiles) {
    ASSERT_EQ(Openssl({"dgst", "-sha256", "-sign", dir.File("ossl.pem"), "-out",
                       dir.File("update.exe.sig"), dir.File("update.exe")})
                  .exitStatus,
              0);
    const ProcessResult good =
        Pack({"check-signature", dir.File("ossl.pub"), dir.File("update.exe")});
    EXPECT_EQ(good.exitStatus, 0) << good.err;
    EXPECT_EQ(good.out, dir.File("update.exe") + ": signature good\n");

    std::string data = ReadTextFile(dir.File("update.exe"));
    data[data.size() / 2] ^= 1;
    WriteTextFile(dir.File("update.exe"), data);
    const ProcessResult bad =
        Pack({"check-signature", dir.File("ossl.pub"), dir.File("update.exe")});
    EXPECT_EQ(bad.exitStatus, 1);
    EXPECT_NE(bad.err.find("bad signature"), std::string::npos) << bad.err;

    // The digest an information file names is the one sha256sum would print.
    const ProcessResult digest = Pack({"digest", dir.File("update.exe")});
    const ProcessResult dgst = Openssl({"dgst", "-sha256", "-r", dir.File("update.exe")});
    ASSERT_EQ(digest.exitStatus, 0);
    EXPECT_EQ(digest.out.substr(0, 64), dgst.out.substr(0, 64));
}

TEST_F(SigningInterop, AManifestPinsThePublicKeyAndRefusesAPrivateOne) {
    std::string stub(4096, 'S');
    stub[0] = 'M', stub[1] = 'Z', stub[256] = 'P', stub[257] = 'E';
    std::fill(stub.begin() + 248, stub.begin() + 256, '\0');
    WriteTextFile(dir.File("stub.exe"), stub);
    const std::string head = "[package]\nstub = stub.exe\n[update]\nurl = http://site\n";
    WriteTextFile(dir.File("pinned.manifest"), head + "publisher-key = ossl.pub\n");
    WriteTextFile(dir.File("private.manifest"), head + "publisher-key = ossl.pem\n");

    const ProcessResult built =
        Pack({"build", dir.File("pinned.manifest"), dir.File("pinned.exe")});
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    const ProcessResult listed = Pack({"list", dir.File("pinned.exe")});
    // The pinned text is the key's DER in base64: what openssl makes of the same public key.
    const ProcessResult der = Openssl({"pkey", "-pubin", "-in", dir.File("ossl.pub"), "-outform",
                                       "DER", "-out", dir.File("ossl.der")});
    ASSERT_EQ(der.exitStatus, 0);
    const ProcessResult base64 = Openssl({"base64", "-A", "-in", dir.File("ossl.der")});
    EXPECT_NE(listed.out.find("PublisherKey=" + base64.out + "\n"), std::string::npos)
        << listed.out << base64.out;

    const ProcessResult refused =
        Pack({"build", dir.File("private.manifest"), dir.File("private.exe")});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find("is a private key"), std::string::npos) << refused.err;
}

// keygen never replaces a file, not even through a link, and never leaves half a pair behind.
TEST_F(SigningInterop, KeygenReplacesNothingAndLeavesNoHalfPair) {
    WriteTextFile(dir.File("existing.pub"), "x\n");
    WriteTextFile(dir.File("existing.pem"), "y\n");
    ASSERT_EQ(symlink(dir.File("nowhere.pem").c_str(), dir.File("link.pem").c_str()), 0);
    const struct {
        const char* what;
        std::string privateKey, publicKey, error;
    } cases[] = {
        {"an existing public key", dir.File("new.pem"), dir.File("existing.pub"),
         dir.File("existing.pub") + " exists; a key is never replaced"},
        {"an existing private key", dir.File("existing.pem"), dir.File("new.pub"),
         dir.File("existing.pem") + " exists; a key is never replaced"},
        {"a link to nowhere as the private key", dir.File("link.pem"), dir.File("new.pub"),
         dir.File("link.pem") + " exists; a key is never replaced"},
        {"a public key that cannot be written", dir.File("new.pem"), dir.File("missing/new.pub"),
         "cannot write " + dir.File("missing/new.pub")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult made = Pack({"keygen", c.privateKey, c.publicKey});
        EXPECT_EQ(made.exitStatus, 1);
        EXPECT_EQ(made.err, "wyvern-pack: " + c.error + "\n");
        EXPECT_EQ(ReadTextFile(dir.File("existing.pub")), "x\n");
        EXPECT_EQ(ReadTextFile(dir.File("existing.pem")), "y\n");
        for (const char* name : {"new.pem", "new.pub", "nowhere.pem"})
            EXPECT_NE(access(dir.File(name).c_str(), F_OK), 0) << name;
    }

    // A new private key is its owner's alone, whatever the umask lets through.
    const mode_t mask = umask(0);
    const ProcessResult made = Pack({"keygen", dir.File("open.pem"), dir.File("open.pub")});
    umask(mask);
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    struct stat privateKey {
    }, publicKey{};
    ASSERT_EQ(stat(dir.File("open.pem").c_str(), &privateKey), 0);
    ASSERT_EQ(stat(dir.File("open.pub").c_str(), &publicKey), 0);
    EXPECT_EQ(privateKey.st_mode & 0777, 0600u);
    EXPECT_EQ(publicKey.st_mode & 0777, 0644u);
}

}  // namespace

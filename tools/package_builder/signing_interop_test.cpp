// wyvern-pack's keys and signatures checked by the openssl command line, and openssl's checked by
// wyvern-pack: the formats the README documents are the ones both read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "stub/channel/channel_keys.h"
#include "stub/channel/publication.h"
#include "stub/channel/rollout.h"
#include "stub/channel/utc_time.h"
#include "stub/signing/key_formats.h"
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

// A key file's point, as the agent pins it.
EcPoint PublicKeyOf(const std::string& path) {
    std::string der;
    EcPoint q{};
    EXPECT_TRUE(ParsePem(ReadTextFile(path), kPublicKeyLabel, &der) && ParsePublicKeyDer(der, &q))
        << path;
    return q;
}

// A manifest pins the publisher key with its spares as a numbered set, and the product; the list
// shows them, and a spare never stands alone or twice.
TEST_F(SigningInterop, AManifestPinsSparesAProductAndTheMinimumOfAWebPackage) {
    ASSERT_EQ(Pack({"keygen", dir.File("spare.pem"), dir.File("spare.pub")}).exitStatus, 0);
    std::string stub(4096, 'S');
    stub[0] = 'M', stub[1] = 'Z', stub[256] = 'P', stub[257] = 'E';
    std::fill(stub.begin() + 248, stub.begin() + 256, '\0');
    WriteTextFile(dir.File("stub.exe"), stub);
    const std::string head = "[package]\nstub = stub.exe\nbuild-stamp = 3900000123\n";
    WriteTextFile(dir.File("agent.manifest"),
                  head +
                      "[update]\nurl = http://site\npublisher-key = kit.pub\n"
                      "spare-key = spare.pub\nspare-key = ossl.pub\nproduct = Example Tool\n"
                      "key-set = 2\n");
    ASSERT_EQ(Pack({"build", dir.File("agent.manifest"), dir.File("agent.exe")}).exitStatus, 0);
    const std::string spares = PinnedKeyText(PublicKeyOf(dir.File("spare.pub"))) + "," +
                               PinnedKeyText(PublicKeyOf(dir.File("ossl.pub")));
    const ProcessResult listed = Pack({"list", dir.File("agent.exe")});
    EXPECT_NE(listed.out.find("\nSpareKeys=" + spares + "\nProduct=Example Tool\nKeySet=2\n"),
              std::string::npos)
        << listed.out;

    // A web stub made for that package refuses older ones.
    WriteTextFile(dir.File("web.manifest"),
                  "[package]\nstub = stub.exe\nweb-install = yes\n[web]\nurl = http://p\n"
                  "file = agent.exe\npublisher-key = kit.pub\nspare-key = spare.pub\n"
                  "made-for = agent.exe\n");
    ASSERT_EQ(Pack({"build", dir.File("web.manifest"), dir.File("web.exe")}).exitStatus, 0);
    const ProcessResult web = Pack({"list", dir.File("web.exe")});
    EXPECT_NE(web.out.find("\nWebSpareKeys=" + PinnedKeyText(PublicKeyOf(dir.File("spare.pub"))) +
                           "\nWebMinimumBuildStamp=3900000123\n"),
              std::string::npos)
        << web.out;

    const struct {
        const char* lines;
        const char* error;
    } mistakes[] = {
        {"[update]\nspare-key = spare.pub\n",
         "[update] spare-key and key-set need a publisher-key"},
        {"[update]\npublisher-key = kit.pub\nspare-key = kit.pub\n",
         "a spare-key repeats a key already pinned"},
        {"[web]\nmade-for = stub.exe\n", "cannot read the package"},
        {"[update]\nkey-set = 0\n", "bad value for key-set: 0"},
    };
    for (const auto& m : mistakes) {
        WriteTextFile(dir.File("bad.manifest"), head + m.lines);
        const ProcessResult refused =
            Pack({"build", dir.File("bad.manifest"), dir.File("bad.exe")});
        EXPECT_EQ(refused.exitStatus, 1) << m.lines;
        EXPECT_NE(refused.err.find(m.error), std::string::npos) << refused.err;
    }
}

// What publish writes is what a pinned agent takes: fresh, for its product, signed so that
// openssl verifies it, a higher serial each time, the next key set only when signed by one of
// its keys, the rollout and the package's digest.
TEST_F(SigningInterop, PublishWritesTheKeysAgentsCheckAndSignsTheFile) {
    ASSERT_EQ(Pack({"keygen", dir.File("spare.pem"), dir.File("spare.pub")}).exitStatus, 0);
    const std::string info = dir.File("Tool.info");
    WriteTextFile(info, "[NewSetup]\r\nVersionNew=121\r\nNameOfUpdateFile=update.exe\r\n");
    ProcessResult published =
        Pack({"publish", dir.File("kit.pem"), info, "--product", "Example", "--expires",
              "2030-01-01T00:00:00Z", "--package", dir.File("update.exe")});
    ASSERT_EQ(published.exitStatus, 0) << published.err;
    EXPECT_EQ(published.out,
              info + ": Serial=1 Expires=2030-01-01T00:00:00Z Product=Example\n" + info + ".sig\n");
    EXPECT_EQ(OpensslVerify(dir.File("kit.pub"), info, info + ".sig").out, "Verified OK\n");
    const ProcessResult digest = Openssl({"dgst", "-sha256", "-r", dir.File("update.exe")});
    EXPECT_EQ(
        ReadTextFile(info),
        "[NewSetup]\r\nVersionNew=121\r\nNameOfUpdateFile=update.exe\r\nSizeOfUpdateFile=300000"
        "\r\nSHA256OfUpdateFile=" +
            digest.out.substr(0, 64) +
            "\r\n[Channel]\r\nSerial=1\r\nExpires=2030-01-01T00:00:00Z\r\nProduct=Example\r\n");

    // An agent pinning the key and the product takes it, and its serial.
    const auto judge = [&](const std::vector<EcPoint>& keys, const ChannelState& state) {
        const std::string text = ReadTextFile(info);
        const std::string signature = ReadTextFile(info + ".sig");
        PackagePins pins;
        pins.keys = {1, keys};
        pins.product = "Example";
        return JudgePublication(
            {text, &signature, pins, state, static_cast<int64_t>(std::time(nullptr))});
    };
    const EcPoint kit = PublicKeyOf(dir.File("kit.pub")),
                  spare = PublicKeyOf(dir.File("spare.pub"));
    PublicationVerdict verdict = judge({kit, spare}, {});
    EXPECT_EQ(verdict.refusal, Refusal::kNone);
    EXPECT_EQ(verdict.state.highestSerial, 1u);

    // The next publication: a serial above the last, the product kept; a rollout, then a halt.
    published = Pack({"publish", dir.File("kit.pem"), info, "--expires-in", "10", "--rollout", "7",
                      "--start", "2029-05-30T00:00:00Z"});
    ASSERT_EQ(published.exitStatus, 0) << published.err;
    EXPECT_NE(published.out.find("Serial=2 "), std::string::npos) << published.out;
    EXPECT_NE(
        published.out.find(": Rollout Days=7 Start=2029-05-30T00:00:00Z Critical=0 Halted=0\n"),
        std::string::npos)
        << published.out;
    const ChannelKeys second = ReadChannelKeys(ReadTextFile(info));
    EXPECT_EQ(second.product, "Example");
    const int64_t inTenDays = static_cast<int64_t>(std::time(nullptr)) + 10 * 86400;
    EXPECT_NEAR(static_cast<double>(second.expires), static_cast<double>(inTenDays), 120.0);
    ASSERT_EQ(Pack({"publish", dir.File("kit.pem"), info, "--halt", "1"}).exitStatus, 0);
    RolloutKeys rollout = ReadRolloutKeys(ReadTextFile(info));
    EXPECT_TRUE(rollout.halted);
    EXPECT_EQ(rollout.days, 7u);
    ASSERT_EQ(
        Pack({"publish", dir.File("kit.pem"), info, "--halt", "0", "--critical", "1"}).exitStatus,
        0);
    rollout = ReadRolloutKeys(ReadTextFile(info));
    EXPECT_FALSE(rollout.halted);
    EXPECT_TRUE(rollout.critical);
    EXPECT_EQ(ReadTextFile(info).find("Halted"), std::string::npos);

    // The lost-key drill: kit.pem is lost, the spare announces set 2 of itself and a new spare.
    ASSERT_EQ(Pack({"keygen", dir.File("spare2.pem"), dir.File("spare2.pub")}).exitStatus, 0);
    const std::string before = ReadTextFile(info);
    ProcessResult refused = Pack({"publish", dir.File("ossl.pem"), info, "--key",
                                  dir.File("spare.pub"), "--key", dir.File("spare2.pub")});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find("is not one of the keys of set 2"), std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadTextFile(info), before);
    published = Pack({"publish", dir.File("spare.pem"), info, "--key", dir.File("spare.pub"),
                      "--key", dir.File("spare2.pub")});
    ASSERT_EQ(published.exitStatus, 0) << published.err;
    EXPECT_NE(published.out.find(" KeySet=2 (2 keys)\n"), std::string::npos) << published.out;
    EXPECT_EQ(OpensslVerify(dir.File("spare.pub"), info, info + ".sig").out, "Verified OK\n");
    ChannelState state;
    state.highestSerial = 3;
    verdict = judge({kit, spare}, state);
    ASSERT_EQ(verdict.refusal, Refusal::kNone);
    EXPECT_EQ(verdict.state.keys.keys,
              (std::vector<EcPoint>{spare, PublicKeyOf(dir.File("spare2.pub"))}));
    EXPECT_EQ(verdict.state.retired, std::vector<EcPoint>{kit});
    // From then on the lost key cannot publish, not even by the tool.
    refused = Pack({"publish", dir.File("kit.pem"), info});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find("is not one of the keys of set 2"), std::string::npos)
        << refused.err;

    EXPECT_EQ(Pack({"publish", dir.File("spare.pem"), info, "--key-set", "3"}).exitStatus, 2);
    refused = Pack(
        {"publish", dir.File("spare.pem"), info, "--key", dir.File("spare.pub"), "--key-set", "2"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find("key set 2 is not above set 2"), std::string::npos) << refused.err;
    EXPECT_EQ(Pack({"publish", dir.File("spare.pem"), info, "--rollout"}).exitStatus, 2);
    EXPECT_EQ(Pack({"publish", dir.File("spare.pem"), info, "--expires", "2030-01-01"}).exitStatus,
              2);
}

}  // namespace

// Packages signed as publishers sign them: built, then signed by osslsigncode with a throwaway
// code-signing chain, checked by osslsigncode and by wyvern-pack.exe, and run by the stub: a
// single file, a spanned package, a web stub with its agent copy, an agent and the update it
// downloads. A package changed after signing fails its own checksum.
#include <gtest/gtest.h>

#include "common/bytes.h"
#include "stub/package/certificate_table.h"
#include "stub/package/package_trailer.h"
#include "stub/signing/key_formats.h"
#include "stub/signing/signed_files.h"
#include "stub/testing/authenticode_signer.h"
#include "stub/testing/http_server.h"
#include "stub/testing/stub_test_support.h"

namespace {

constexpr DWORD kRunTimeout = 90000;
constexpr char kToken[] = "authenticode-token";
// Up to this many bytes after its trailer, a web stub's agent copy would once have dropped the
// signature, and kept it from there on.
constexpr uint64_t kWebCopySignatureLimit = 10000;

std::string Random(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
    return out;
}

TrailerPlace TrailerOf(const std::string& bytes) {
    MemoryFileReader reader(bytes);
    return ReadTrailer(reader);
}

CertificateTable TableOf(const std::string& bytes) {
    MemoryFileReader reader(bytes);
    return ReadCertificateTable(reader);
}

ProgramRun Pack(const std::vector<std::string>& arguments) {
    Launch launch;
    launch.program = BinProgram("wyvern-pack.exe");
    launch.arguments = arguments;
    return RunProgram(launch);
}

class StubAuthenticodeTest : public ::testing::Test {
  protected:
    // Signs as a publisher does, then checks as one would: osslsigncode, then wyvern-pack.
    void SignAndCheck(const CodeSigner& signer, const std::string& path) {
        signer.Sign(path);
        const HostRun checked = signer.Verify(path);
        EXPECT_EQ(checked.status, 0) << path << "\n" << checked.output;
        EXPECT_NE(checked.output.find("Signature verification: ok"), std::string::npos)
            << checked.output;
        const ProgramRun verified = Pack({"verify", path});
        EXPECT_EQ(verified.exitCode, 0u) << verified.out << verified.err;
        EXPECT_NE(verified.out.find("Authenticode=PKCS#7 signed data (WIN_CERTIFICATE revision "
                                    "2.0), "),
                  std::string::npos)
            << verified.out;
        EXPECT_NE(verified.out.find(", after the trailer"), std::string::npos) << verified.out;
        EXPECT_NE(verified.out.find(" passes"), std::string::npos) << verified.out;
    }

    Sandbox keys_;
};

TEST_F(StubAuthenticodeTest, SignedPackagesExtractAndRunTheirEngine) {
    const CodeSigner signer(keys_, "chain", 0);
    // The stub and 300 KB of the payload on the first disk of the spanned package.
    const uint64_t diskSize = ReadFileBytes(BinProgram("WyvernStub.exe")).size() + 300000;
    const struct {
        const char* what;
        uint64_t diskSize;
    } cases[] = {{"one file", 0}, {"spanned over disks, the first one signed", diskSize}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        Manifest manifest = EngineManifest();
        const std::string payload = Random(c.diskSize ? 1500000 : 300000, 7);
        AddDataEntry(manifest, box, "payload.bin", payload, false);
        AddDataEntry(manifest, box, "readme.txt", "signed and sealed\r\n");
        if (c.diskSize) {
            manifest.flags = kRelaunchFromCopy;
            manifest.diskSize = c.diskSize;
        }
        const std::string setup = box.Path("setup.exe");
        const std::vector<std::string> files = BuildStubPackage(manifest, setup);
        SignAndCheck(signer, setup);
        if (c.diskSize) {
            ASSERT_GE(files.size(), 4u);
            SignAndCheck(signer, setup + ".001");
        }

        Environment environment = StubEnvironment(box);
        environment.push_back({"WYVERN_ENGINE_EXIT", "12"});
        environment.push_back({"WYVERN_ENGINE_COPY_TO", box.Path("copied")});
        StubProcessRun stub(setup, "", environment);
        DWORD code = 0;
        ASSERT_TRUE(stub.Wait(kRunTimeout, code));
        // A spanned package's first start only hands over to its copy in the temporary folder,
        // which is done when its setup folder is gone.
        EXPECT_EQ(code, c.diskSize ? 0u : 12u);
        const auto setupDirs = [&] {
            std::vector<std::string> found;
            for (const std::string& name : Subdirectories(StubTemp(box)))
                if (name.rfind("SETUP_", 0) == 0) found.push_back(name);
            return found;
        };
        for (int i = 0; i < 1800 && !setupDirs().empty(); ++i) Sleep(50);
        EXPECT_TRUE(setupDirs().empty());
        EXPECT_TRUE(ReadFileBytes(box.Path("copied\\payload.bin")) == payload);
        EXPECT_EQ(box.Read("copied\\readme.txt"), "signed and sealed\r\n");
    }
}

// The signature is not the stub's to check, but the package's own checksum still guards the
// package: a byte changed after signing stops the run, a byte of the signature does not.
TEST_F(StubAuthenticodeTest, AByteChangedAfterSigningFailsTheChecksumUnlessItIsTheSignatures) {
    const CodeSigner signer(keys_, "chain", 0);
    Sandbox built;
    Manifest manifest = EngineManifest();
    AddDataEntry(manifest, built, "payload.bin", Random(200000, 3), false);
    BuildStubPackage(manifest, built.Path("setup.exe"));
    signer.Sign(built.Path("setup.exe"));
    const std::string signed_ = built.Read("setup.exe");
    const TrailerPlace place = TrailerOf(signed_);
    ASSERT_TRUE(place.ok());
    ASSERT_GT(signed_.size(), place.trailerEnd + 1000);
    const struct {
        const char* what;
        size_t at;
        bool runs;
    } cases[] = {
        {"a byte of the package", static_cast<size_t>(place.trailerStart) - 50000, false},
        {"a byte of the signature", signed_.size() - 300, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        std::string changed = signed_;
        changed[c.at] ^= 0x10;
        box.Write("setup.exe", changed);
        EXPECT_NE(signer.Verify(box.Path("setup.exe")).status, 0);
        const ProgramRun verified = Pack({"verify", box.Path("setup.exe")});
        EXPECT_EQ(verified.exitCode, c.runs ? 0u : 1u) << verified.out << verified.err;
        if (!c.runs) {
            EXPECT_NE(verified.out.find(" FAILS"), std::string::npos) << verified.out;
            EXPECT_NE(verified.err.find("checksum mismatch"), std::string::npos) << verified.err;
        }

        Environment environment = StubEnvironment(box);
        environment.push_back({"WYVERN_ENGINE_EXIT", "12"});
        StubProcessRun stub(box.Path("setup.exe"), "", environment);
        if (!c.runs) {
            const BoxRecord shown = AnswerBox(stub.pid(), "enter", "");
            ASSERT_NE(shown.window, nullptr);
            EXPECT_NE(shown.text.find("Bad CRC!"), std::string::npos) << shown.text;
        }
        DWORD code = 0;
        ASSERT_TRUE(stub.Wait(kRunTimeout, code));
        EXPECT_EQ(code, c.runs ? 12u : 0u);
        EXPECT_EQ(box.Exists("record.txt"), c.runs);
    }
}

// A web stub signed with a short chain and one signed with a chain long enough for more than
// 10,000 bytes of signature: both fetch their signed package and run it, and both agent copies
// are the stub up to its trailer, flagged as an agent there, and unsigned: a copy keeps no
// signature, whose flag would otherwise land inside the signature and leave the copy no agent.
TEST_F(StubAuthenticodeTest, WebStubsAndTheirAgentCopiesHoldOnEitherSideOfTheSignatureSize) {
    const struct {
        const char* what;
        int intermediates;
        bool longSignature;
    } cases[] = {{"a short chain", 0, false}, {"a longer chain", 12, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CodeSigner signer(keys_, std::string("chain") + std::to_string(c.intermediates),
                                c.intermediates);
        Sandbox box;
        box.MakeDirectory("built");
        box.MakeDirectory("web");
        Manifest package = EngineManifest();
        package.hasWeb = true;
        package.webToken = kToken;
        AddDataEntry(package, box, "notes.txt", "fetched and signed\r\n");
        BuildStubPackage(package, box.Path("built\\package.exe"));
        SignAndCheck(signer, box.Path("built\\package.exe"));
        TestHttpServer server({HttpRoute("/w/package.exe", box.Read("built\\package.exe"))});
        ASSERT_TRUE(server.listening());

        Manifest web = WebStubManifest(server.Url("/w"), "package.exe", kToken);
        web.makeAgentCopy = 1;
        web.agentExe = "Agent.exe";
        const std::string setup = box.Path("web\\setup.exe");
        BuildStubPackage(web, setup);
        SignAndCheck(signer, setup);
        const std::string signed_ = box.Read("web\\setup.exe");
        const TrailerPlace place = TrailerOf(signed_);
        ASSERT_TRUE(place.ok());
        EXPECT_EQ(signed_.size() - place.trailerEnd >= kWebCopySignatureLimit, c.longSignature)
            << signed_.size() - place.trailerEnd << " bytes after the trailer";

        Environment environment = StubEnvironment(box);
        environment.push_back({"WYVERN_ENGINE_EXIT", "7"});
        environment.push_back({"WYVERN_ENGINE_COPY_TO", box.Path("copied")});
        StubProcessRun stub(setup, "", environment);
        DWORD code = 0;
        ASSERT_TRUE(stub.Wait(kRunTimeout, code));
        EXPECT_EQ(code, 7u);
        EXPECT_EQ(box.Read("copied\\notes.txt"), "fetched and signed\r\n");

        const std::string agent = box.Read("copied\\Agent.exe");
        const CertificateTable table = TableOf(signed_);
        std::string expected = signed_.substr(0, static_cast<size_t>(place.trailerEnd));
        ByteWriter w(expected.data(), expected.size());
        w.U64(table.entryOffset, 0);
        w.U32(table.checksumOffset, 0);
        w.U8(expected.size() - 5, 1);
        EXPECT_TRUE(agent == expected) << agent.size() << " bytes against " << expected.size();
        const TrailerPlace copied = TrailerOf(agent);
        ASSERT_TRUE(copied.ok());
        EXPECT_EQ(copied.trailer.isAgent, 1);
        EXPECT_EQ(TableOf(agent).state, CertificateTableState::kNone);
        EXPECT_NE(signer.Verify(box.Path("copied\\Agent.exe")).status, 0);
        const ProgramRun listed = Pack({"list", box.Path("copied\\Agent.exe")});
        EXPECT_NE(listed.out.find("Authenticode=none"), std::string::npos) << listed.out;
    }
}

// A signed agent, as a publisher ships one, makes its X_ copy (the same signed bytes) and runs
// it; that agent fetches an update package that is itself signed, whose digest the signed
// information file names, and installs it with the agent copy it carries.
TEST_F(StubAuthenticodeTest, ASignedAgentInstallsASignedUpdate) {
    const CodeSigner signer(keys_, "chain", 0);
    EcKeyPair publisher;
    ASSERT_TRUE(EcGenerate(&publisher));
    Sandbox box;
    box.MakeDirectory("agent");
    box.MakeDirectory("built");
    Manifest update = EngineManifest();
    update.updateToken = kToken;
    update.agentExe = "SignedAgent.exe";
    AddDataEntry(update, box, "notes.txt", "version 121");
    BuildStubPackage(update, box.Path("built\\update.exe"));
    SignAndCheck(signer, box.Path("built\\update.exe"));
    const std::string package = box.Read("built\\update.exe");
    TestHttpServer packages({HttpRoute("/pkg/update.exe", package)});
    ASSERT_TRUE(packages.listening());

    Sha256Digest digest{};
    ASSERT_TRUE(DigestOf(package, &digest));
    const std::string info =
        "[NewSetup]\r\nDownloadURL_UPDATE=" + packages.Url("/pkg") +
        "\r\nNameOfUpdateFile=update.exe\r\nSizeOfUpdateFile=" + std::to_string(package.size()) +
        "\r\nVersionNew=121\r\nStamp=7\r\nBackgroundUpdate=1\r\n"
        "SHA256OfUpdateFile=" +
        HexDigest(digest) + "\r\n";
    Sha256Digest infoDigest{};
    EcdsaRawSignature raw{};
    ASSERT_TRUE(DigestOf(info, &infoDigest) && EcdsaSign(publisher, infoDigest, &raw));
    TestHttpServer site(
        {HttpRoute("/upd/Tool.info", info), HttpRoute("/upd/Tool.info.sig", SignatureDer(raw))});
    ASSERT_TRUE(site.listening());

    Manifest manifest = AgentManifest("SignedAgent.exe", site.Url("/upd"), kToken);
    manifest.updateKey = PinnedKeyText(publisher.q);
    const std::string agent = box.Path("agent\\SignedAgent.exe");
    BuildStubPackage(manifest, agent);
    SignAndCheck(signer, agent);
    box.Write("agent\\Tool.original",
              "[OriginalSetup]\r\nVersionOriginal=120\r\nProbeSecondsInterval=-1\r\n");

    Environment environment = StubEnvironment(box);
    environment.push_back({"WYVERN_ENGINE_ATOM", "delete"});
    environment.push_back({"WYVERN_ENGINE_COPY_TO", box.Path("copied")});
    StubProcessRun plain(agent, "/TEST=1", environment);
    // The X_ copy is the signed agent byte for byte (once the copying is done), and runs as the
    // agent.
    const std::string signedAgent = box.Read("agent\\SignedAgent.exe");
    std::string xCopy;
    for (int i = 0; i < 600 && xCopy != signedAgent; ++i, Sleep(50))
        xCopy = ReadFileBytes(box.Path("agent\\X_SignedAgent.exe"));
    ASSERT_TRUE(xCopy == signedAgent);
    box.Write("x-copy.exe", xCopy);
    EXPECT_EQ(signer.Verify(box.Path("x-copy.exe")).status, 0);
    DWORD code = 1;
    ASSERT_TRUE(plain.Wait(kRunTimeout, code));

    const std::string log = "agent\\X_SignedAgent.log";
    ASSERT_TRUE(WaitForPath(box.Path("record.txt"), true, 60000)) << box.Read(log);
    EXPECT_NE(
        WaitForText(box, "agent\\Tool.original", "VersionOriginal=121").find("VersionOriginal=121"),
        std::string::npos);
    EXPECT_EQ(box.Read(log).find("REFUSED"), std::string::npos) << box.Read(log);
    EXPECT_EQ(box.Read("copied\\notes.txt"), "version 121");
    // The agent copy the update leaves behind is unsigned, and an agent.
    const std::string copy = box.Read("copied\\SignedAgent.exe");
    const TrailerPlace copied = TrailerOf(copy);
    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(copied.trailer.isAgent, 1);
    EXPECT_EQ(TableOf(copy).state, CertificateTableState::kNone);
}

}  // namespace

// Signed updates end to end against a hostile loopback site: an agent and a web stub that pin the
// publisher's key refuse every file that is not the one the publisher signed (nothing runs, the
// file is gone, the log line and the box say why) and install the one that is.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "stub/package/package_token.h"
#include "stub/package/package_trailer.h"
#include "stub/signing/key_formats.h"
#include "stub/signing/signed_files.h"
#include "stub/testing/http_server.h"
#include "stub/testing/stub_test_support.h"

namespace {

constexpr DWORD kRunTimeout = 90000;
constexpr char kToken[] = "signed-update-token";

EcKeyPair NewKey() {
    EcKeyPair key;
    EXPECT_TRUE(EcGenerate(&key));
    return key;
}

std::string Sign(const EcKeyPair& key, const std::string& bytes) {
    Sha256Digest digest{};
    EcdsaRawSignature raw{};
    EXPECT_TRUE(DigestOf(bytes, &digest) && EcdsaSign(key, digest, &raw));
    return SignatureDer(raw);
}

std::string Hex(const std::string& bytes) {
    Sha256Digest digest{};
    EXPECT_TRUE(DigestOf(bytes, &digest));
    return HexDigest(digest);
}

std::string Flipped(std::string bytes, size_t at) {
    bytes[at] ^= 0x01;
    return bytes;
}

// One information file as the hostile site serves it.
struct Offer {
    std::string info;
    std::string signature;
    bool signatureServed = true;
    int signatureStatus = 200;
};

struct AgentCase {
    const char* what;
    const char* directory;  // where on the package site the announced files lie
    std::function<void(Offer&)> beforeSigning;
    std::function<void(Offer&)> afterSigning;
    const char* refused;   // "file - reason"; null: the update installs, or fails to download
    bool pinned = true;    // false: an agent and a site as they were before signing
    std::string failed{};  // the error of a failed download, as the agent log gives it
};

class StubSignedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        box_.MakeDirectory("built");
        update_ = BuildUpdate("update.exe", "version 121", publisher_);
        older_ = BuildUpdate("older.exe", "version 119", publisher_);
        inform_ = "v|" + EncodeToken(kToken, 5) + "|a|b|Version 121 is out.";
    }
    std::string BuildUpdate(const std::string& name, const std::string& notes,
                            const EcKeyPair& key) {
        Manifest update = EngineManifest();
        update.updateToken = kToken;
        update.hasWeb = true;
        update.webToken = kToken;
        update.webKey = PinnedKeyText(key.q);
        AddDataEntry(update, box_, "notes.txt", notes);
        BuildStubPackage(update, box_.Path("built\\" + name));
        return box_.Read("built\\" + name);
    }
    Offer SignedOffer(const std::string& packageSite, bool informMode) const {
        Offer offer;
        offer.info = "[NewSetup]\r\nDownloadURL_UPDATE=" + packageSite +
                     "\r\nNameOfUpdateFile=update.exe\r\nSizeOfUpdateFile=" +
                     std::to_string(update_.size()) +
                     "\r\nVersionNew=121\r\nStamp=7\r\nBackgroundUpdate=1\r\nSHA256OfUpdateFile=" +
                     Hex(update_) + "\r\n";
        if (informMode)
            offer.info +=
                "[General]\r\nAutoInform=1\r\n[AutoInform]\r\nNameOfInformFile=news.txt"
                "\r\nSizeOfInformFile=" +
                std::to_string(inform_.size()) + "\r\nSHA256OfInformFile=" + Hex(inform_) + "\r\n";
        return offer;
    }

    // An installed agent in box\agent that asks `siteUrl` for Tool.info, with its original file:
    // version 120, no probe but on request, and `texts` for its boxes.
    std::string InstallAgent(const Sandbox& box, const std::string& siteUrl,
                             const std::string& name, bool pinned,
                             const std::string& texts = "") const {
        if (!box.Exists("agent")) box.MakeDirectory("agent");
        Manifest manifest = AgentManifest(name, siteUrl, kToken);
        if (pinned) manifest.updateKey = PinnedKeyText(publisher_.q);
        const std::string agent = box.Path("agent\\" + name);
        BuildStubPackage(manifest, agent);
        box.Write("agent\\Tool.original",
                  "[OriginalSetup]\r\nVersionOriginal=120\r\nProbeSecondsInterval=-1\r\n" + texts);
        return agent;
    }

    Sandbox box_;
    EcKeyPair publisher_ = NewKey();
    std::string update_, older_, inform_;
};

// What someone else can do to a file the stub holds open: nothing but read it.
void ExpectHeld(const std::string& path) {
    const HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << path << " could be opened for writing";
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileA(path.c_str())) << path << " could be deleted";
    EXPECT_FALSE(MoveFileA(path.c_str(), (path + ".moved").c_str())) << path << " could be moved";
}

TEST_F(StubSignedTest, APinnedAgentInstallsOnlyWhatThePublisherSigned) {
    // Every package and inform file the cases announce, each in a directory of its own.
    const std::string swapped = "v|" + EncodeToken(kToken, 5) + "|a|b|Run evil.exe now!!";
    TestHttpServer packages({
        HttpRoute("/good/update.exe", update_),
        HttpRoute("/start/update.exe", Flipped(update_, 300)),
        HttpRoute("/middle/update.exe", Flipped(update_, update_.size() / 2)),
        HttpRoute("/end/update.exe", Flipped(update_, update_.size() - 100)),
        HttpRoute("/older/update.exe", older_),
        HttpRoute("/short/update.exe", update_.substr(0, update_.size() / 2))
            .Announcing(static_cast<int64_t>(update_.size())),
        HttpRoute("/good/news.txt", inform_),
        HttpRoute("/swapped/news.txt", swapped),
    });
    ASSERT_TRUE(packages.listening());
    const EcKeyPair other = NewKey();
    auto none = [](Offer&) {};
    const AgentCase cases[] = {
        {"a flipped byte at the start of the information file", "/good", none,
         [](Offer& o) { o.info = Flipped(o.info, 0); }, "Tool.info - bad signature"},
        {"a flipped byte in the signature", "/good", none,
         [](Offer& o) { o.signature = Flipped(o.signature, 20); }, "Tool.info - bad signature"},
        {"a signature by another key", "/good", none,
         [&](Offer& o) { o.signature = Sign(other, o.info); }, "Tool.info - bad signature"},
        {"no signature", "/good", none, [](Offer& o) { o.signatureServed = false; },
         "Tool.info - no signature"},
        {"a 404 answer with a short text for the signature", "/good", none,
         [](Offer& o) {
             o.signature = "Not found";
             o.signatureStatus = 404;
         },
         "Tool.info - no signature"},
        {"the signature of another file", "/good", none,
         [&](Offer& o) { o.signature = Sign(publisher_, update_); }, "Tool.info - bad signature"},
        {"a truncated signature", "/good", none,
         [](Offer& o) { o.signature.resize(o.signature.size() / 2); }, "Tool.info - bad signature"},
        {"an older version, signed", "/good",
         [](Offer& o) { o.info.replace(o.info.find("VersionNew=121"), 14, "VersionNew=119"); },
         none, "Tool.info - older version"},
        {"a flipped byte at the start of the package", "/start", none, none,
         "update.exe - digest mismatch"},
        {"a flipped byte in the middle of the package", "/middle", none, none,
         "update.exe - digest mismatch"},
        {"a flipped byte at the end of the package", "/end", none, none,
         "update.exe - digest mismatch"},
        {"an older signed package replayed under the newer information file", "/older", none, none,
         "update.exe - digest mismatch"},
        {"an information file whose digest is not the package's", "/good",
         [&](Offer& o) {
             const size_t at = o.info.find(Hex(update_));
             o.info.replace(at, 64, Hex(older_));
         },
         none, "update.exe - digest mismatch"},
        {"a swapped inform file", "/swapped", none, none, "news.txt - digest mismatch"},
        {"a package cut short by the connection", "/short", none, none, nullptr, true,
         "update.exe --- Error downloading file (" + std::to_string(update_.size() / 2) + " of " +
             std::to_string(update_.size()) + " bytes)"},
        {"the signed offer", "/good", none, none, nullptr},
        {"an unsigned agent and site", "/good", none, [](Offer& o) { o.signatureServed = false; },
         nullptr, false},
    };
    int number = 0;
    for (const AgentCase& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        const bool inform = std::string(c.what) == "a swapped inform file";
        Offer offer = SignedOffer(packages.Url(c.directory), inform);
        c.beforeSigning(offer);
        offer.signature = Sign(publisher_, offer.info);
        c.afterSigning(offer);
        TestHttpServer site({HttpRoute("/upd/Tool.info", offer.info),
                             HttpRoute(offer.signatureServed ? "/upd/Tool.info.sig" : "/upd/none",
                                       offer.signature, offer.signatureStatus)});
        ASSERT_TRUE(site.listening());

        const std::string name = "SignedAgent" + std::to_string(++number) + ".exe";
        const std::string agent = InstallAgent(box, site.Url("/upd"), name, c.pinned);

        Environment environment = StubEnvironment(box);
        environment.push_back({"WYVERN_ENGINE_ATOM", "delete"});
        const ULONGLONG started = GetTickCount64();
        StubProcessRun plain(agent, "/TEST=1", environment);
        DWORD code = 1;
        ASSERT_TRUE(plain.Wait(kRunTimeout, code));
        const std::string log = "agent\\X_" + name.substr(0, name.size() - 4) + ".log";
        if (!c.refused && c.failed.empty()) {
            ASSERT_TRUE(WaitForPath(box.Path("record.txt"), true, 60000)) << box.Read(log);
            // Read by scripts/measure-signing.sh.
            std::printf("update cycle until the engine ran, %s: %llu ms\n",
                        c.pinned ? "signed" : "unsigned",
                        static_cast<unsigned long long>(GetTickCount64() - started));
            const bool unsignedLine =
                box.Read(log).find("Update channel unsigned") != std::string::npos;
            EXPECT_NE(unsignedLine, c.pinned);
            EXPECT_NE(WaitForText(box, "agent\\Tool.original", "VersionOriginal=121")
                          .find("VersionOriginal=121"),
                      std::string::npos);
            EXPECT_EQ(box.Read(log).find("REFUSED"), std::string::npos) << box.Read(log);
            continue;
        }
        const std::string line =
            c.refused ? std::string("REFUSED: ") + c.refused : "ERROR: " + c.failed;
        const std::string file = c.refused ? c.refused : c.failed;
        // A refused download is shown; a refused information file only logged, as a failed one,
        // and a failed download is told only to those who asked to confirm it.
        if (c.refused && file.rfind("Tool.info", 0) != 0) {
            const BoxRecord shown = AnswerBox(0, "enter", "");
            ASSERT_NE(shown.window, nullptr) << box.Read(log);
            EXPECT_NE(shown.text.find("UPDATE REFUSED"), std::string::npos) << shown.text;
            EXPECT_NE(shown.text.find("not the one the signed information file names"),
                      std::string::npos)
                << shown.text;
        }
        const std::string written = WaitForText(box, log, line);
        EXPECT_NE(written.find(line + "\r\n"), std::string::npos) << written;
        EXPECT_TRUE(WaitForPath(box.Path("agent\\X_" + name), false, 30000));
        EXPECT_FALSE(box.Exists("record.txt"));
        for (const char* named : {"agent\\update.exe", "agent\\news.txt", "agent\\Tool.info"})
            if (file.rfind(named + 6, 0) == 0) {
                EXPECT_FALSE(box.Exists(named));
            }
        EXPECT_NE(box.Read("agent\\Tool.original").find("VersionOriginal=120"), std::string::npos);
        // Neither a foreign token nor a partial file is left of a failed download.
        EXPECT_EQ(box.Read(log).find("Bad Secret Token!"), std::string::npos) << box.Read(log);
        for (const std::string& name : box.Files("agent"))
            EXPECT_NE(name.rfind("update.exe.", 0), 0u) << name;
    }
}

TEST_F(StubSignedTest, APinnedWebStubExtractsOnlyWhatThePublisherSigned) {
    const EcKeyPair other = NewKey();
    const std::string byOther = BuildUpdate("other.exe", "version 121", other);
    const std::string signature = Sign(publisher_, update_);
    const struct {
        const char* what;
        std::string package, signature;
        bool served;
        const char* reason;      // null: installs, or fails to download
        int status = 200;        // the signature's answer
        int64_t announced = -1;  // a length announced above what the server sends
        std::string failed{};    // the error box of a failed download
    } cases[] = {
        {"a flipped byte at the start", Flipped(update_, 300), signature, true, "bad signature"},
        {"a flipped byte in the middle", Flipped(update_, update_.size() / 2), signature, true,
         "bad signature"},
        {"a flipped byte at the end", Flipped(update_, update_.size() - 100), signature, true,
         "bad signature"},
        {"a flipped byte in the signature", update_, Flipped(signature, 30), true, "bad signature"},
        {"a package signed with another key", byOther, Sign(other, byOther), true, "wrong key"},
        {"no signature", update_, "", false, "no signature"},
        {"a 404 answer with a short text for the signature", update_, "Not found", true,
         "no signature", 404},
        {"the signature of another file", update_, Sign(publisher_, older_), true, "bad signature"},
        {"a truncated signature", update_, signature.substr(0, 40), true, "bad signature"},
        {"a package cut short by the connection", update_.substr(0, update_.size() / 2), signature,
         true, nullptr, 200, static_cast<int64_t>(update_.size()),
         "package.exe --- Error downloading file (" + std::to_string(update_.size() / 2) + " of " +
             std::to_string(update_.size()) + " bytes)"},
        {"the signed package", update_, signature, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        TestHttpServer server(
            {HttpRoute("/w/package.exe", c.package).Announcing(c.announced),
             HttpRoute(c.served ? "/w/package.exe.sig" : "/w/none", c.signature, c.status)});
        Manifest manifest = WebStubManifest(server.Url("/w"), "package.exe", kToken);
        manifest.webKey = PinnedKeyText(publisher_.q);
        box.MakeDirectory("web");
        BuildStubPackage(manifest, box.Path("web\\setup.exe"));
        Environment environment = StubEnvironment(box);
        environment.push_back({"WYVERN_ENGINE_EXIT", "7"});
        environment.push_back({"WYVERN_ENGINE_ATOM", "delete"});
        StubProcessRun stub(box.Path("web\\setup.exe"), "", environment);
        if (c.reason) {
            const BoxRecord shown = AnswerBox(stub.pid(), "enter", "");
            ASSERT_NE(shown.window, nullptr);
            EXPECT_NE(shown.text.find("UPDATE REFUSED"), std::string::npos) << shown.text;
            EXPECT_NE(shown.text.find("package.exe"), std::string::npos) << shown.text;
            const LanguageText reason =
                RefusalText(std::string(c.reason) == "wrong key"      ? Refusal::kWrongKey
                            : std::string(c.reason) == "no signature" ? Refusal::kNoSignature
                                                                      : Refusal::kBadSignature);
            EXPECT_NE(shown.text.find(reason.fallback), std::string::npos) << shown.text;
        }
        if (!c.failed.empty()) {
            const BoxRecord shown = AnswerBox(stub.pid(), "enter", "");
            ASSERT_NE(shown.window, nullptr);
            EXPECT_NE(shown.text.find(c.failed), std::string::npos) << shown.text;
        }
        const bool runs = c.reason == nullptr && c.failed.empty();
        DWORD code = 0;
        ASSERT_TRUE(stub.Wait(kRunTimeout, code));
        EXPECT_EQ(code, runs ? 7u : 0u);
        EXPECT_EQ(box.Exists("record.txt"), runs);
        // Neither the package nor a partial file of it is left.
        const std::string temp = StubTemp(box).substr(box.root().size() + 1);
        for (const std::string& name : box.Files(temp))
            EXPECT_NE(name.rfind("package.exe", 0), 0u) << name;
    }
}

// A web stub pinned to its publisher's key and made for one package installs that package or a
// later one, signed by the key or its spare, and refuses an older package the same publisher
// signed: the box names it, nothing runs and nothing of it is left.
TEST_F(StubSignedTest, AWebStubMadeForAPackageRefusesAnOlderOneItsPublisherSigned) {
    const EcKeyPair spare = NewKey();
    const auto build = [&](const std::string& name, uint64_t stamp) {
        Manifest package = EngineManifest();
        package.hasWeb = true;
        package.webToken = kToken;
        package.buildStamp = stamp;
        AddDataEntry(package, box_, "notes.txt", name);
        BuildStubPackage(package, box_.Path("built\\" + name));
        return box_.Read("built\\" + name);
    };
    const std::string madeFor = build("made-for.exe", 3900000000);
    const struct {
        const char* what;
        std::string package;
        const EcKeyPair* signer;
        bool runs;
    } cases[] = {
        {"an older package, signed", build("older.exe", 3899990000), &publisher_, false},
        {"the package it was made for, signed by the spare", madeFor, &spare, true},
        {"a later package", build("later.exe", 3900086400), &publisher_, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        TestHttpServer server({HttpRoute("/w/package.exe", c.package),
                               HttpRoute("/w/package.exe.sig", Sign(*c.signer, c.package))});
        ASSERT_TRUE(server.listening());
        Manifest manifest = WebStubManifest(server.Url("/w"), "package.exe", kToken);
        manifest.webKey = PinnedKeyText(publisher_.q);
        manifest.webSpareKeys = {PinnedKeyText(spare.q)};
        manifest.webMinimumStamp = 3900000000;
        box.MakeDirectory("web");
        BuildStubPackage(manifest, box.Path("web\\setup.exe"));
        Environment environment = StubEnvironment(box);
        environment.push_back({"WYVERN_ENGINE_EXIT", "7"});
        StubProcessRun stub(box.Path("web\\setup.exe"), "", environment);
        if (!c.runs) {
            const BoxRecord shown = AnswerBox(stub.pid(), "enter", "");
            ASSERT_NE(shown.window, nullptr);
            EXPECT_NE(shown.text.find("signed by its publisher but may not be used here"),
                      std::string::npos)
                << shown.text;
            EXPECT_NE(shown.text.find("package.exe"), std::string::npos) << shown.text;
            EXPECT_NE(shown.text.find(RefusalText(Refusal::kOlderPackage).fallback),
                      std::string::npos)
                << shown.text;
        }
        DWORD code = 0;
        ASSERT_TRUE(stub.Wait(kRunTimeout, code));
        EXPECT_EQ(code, c.runs ? 7u : 0u);
        EXPECT_EQ(box.Exists("record.txt"), c.runs);
        const std::string temp = StubTemp(box).substr(box.root().size() + 1);
        for (const std::string& name : box.Files(temp))
            EXPECT_NE(name.rfind("package.exe", 0), 0u) << name;
    }
}

// A pinned agent checks the package and extracts it through one opening that lets nobody else
// write it: while the install question is up, the checked package cannot be replaced by another
// one the publisher signed, and what is installed is what was checked.
TEST_F(StubSignedTest, ACheckedPackageCannotBeReplacedBeforeItIsInstalled) {
    TestHttpServer packages({HttpRoute("/good/update.exe", update_)});
    ASSERT_TRUE(packages.listening());
    Offer offer = SignedOffer(packages.Url("/good"), false);
    offer.info += "RequestConfirmationBeforeInstall=1\r\n";
    offer.signature = Sign(publisher_, offer.info);
    TestHttpServer site({HttpRoute("/upd/Tool.info", offer.info),
                         HttpRoute("/upd/Tool.info.sig", offer.signature)});
    ASSERT_TRUE(site.listening());
    Sandbox box;
    const std::string agent = InstallAgent(box, site.Url("/upd"), "HeldAgent.exe", true,
                                           "[AutoUpdate]\r\ns14=Install the update now?\r\n");
    Environment environment = StubEnvironment(box);
    environment.push_back({"WYVERN_ENGINE_ATOM", "delete"});
    environment.push_back({"WYVERN_ENGINE_COPY_TO", box.Path("copied")});
    StubProcessRun plain(agent, "/TEST=1", environment);
    ASSERT_NE(WaitForBox(0, kRunTimeout), nullptr) << box.Read("agent\\X_HeldAgent.log");
    ExpectHeld(box.Path("agent\\update.exe"));
    const BoxRecord asked = AnswerBox(0, "y", "");
    EXPECT_NE(asked.text.find("Install the update now?"), std::string::npos) << asked.text;
    ASSERT_TRUE(WaitForPath(box.Path("record.txt"), true, 60000))
        << box.Read("agent\\X_HeldAgent.log");
    EXPECT_EQ(WaitForText(box, "copied\\notes.txt", "version 121"), "version 121");
}

// The same for a pinned web stub: while the space notice of the downloaded package is up, the
// package is held as it was checked.
TEST_F(StubSignedTest, ACheckedWebPackageCannotBeReplacedBeforeItIsExtracted) {
    Manifest package = EngineManifest();
    package.hasWeb = true;
    package.webToken = kToken;
    package.webKey = PinnedKeyText(publisher_.q);
    package.flags = kShowSpaceNotice;
    AddDataEntry(package, box_, "notes.txt", "checked");
    BuildStubPackage(package, box_.Path("built\\noticed.exe"));
    const std::string bytes = box_.Read("built\\noticed.exe");
    TestHttpServer server({HttpRoute("/w/package.exe", bytes),
                           HttpRoute("/w/package.exe.sig", Sign(publisher_, bytes))});
    ASSERT_TRUE(server.listening());
    Manifest manifest = WebStubManifest(server.Url("/w"), "package.exe", kToken);
    manifest.webKey = PinnedKeyText(publisher_.q);
    Sandbox box;
    box.MakeDirectory("web");
    BuildStubPackage(manifest, box.Path("web\\setup.exe"));
    Environment environment = StubEnvironment(box);
    environment.push_back({"WYVERN_ENGINE_EXIT", "7"});
    environment.push_back({"WYVERN_ENGINE_COPY_TO", box.Path("copied")});
    StubProcessRun stub(box.Path("web\\setup.exe"), "", environment);
    ASSERT_NE(WaitForBox(stub.pid(), kRunTimeout), nullptr);
    ExpectHeld(StubTemp(box) + "\\package.exe");
    AnswerBox(stub.pid(), "y", "");
    DWORD code = 0;
    ASSERT_TRUE(stub.Wait(kRunTimeout, code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(box.Read("copied\\notes.txt"), "checked");
}

}  // namespace

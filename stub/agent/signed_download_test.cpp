// A pinned publisher key through whole shots on the scripted host, against a hostile site: every
// way a signed information file, its signature or an announced file can be wrong is refused with
// its reason, the file is deleted and nothing is installed or shown; a signed offer installs, and
// an agent without a key goes on as before.
#include "stub/agent/signed_download.h"

#include <gtest/gtest.h>

#include <functional>

#include "stub/agent/cycle_test_support.h"
#include "stub/agent/shot.h"
#include "stub/package/package_token.h"
#include "stub/signing/key_formats.h"
#include "stub/update/download_plan.h"

namespace {

constexpr char kInfoUrl[] = "http://site/up/Product.info";
constexpr char kSignatureUrl[] = "http://site/up/Product.info.sig";
constexpr char kPackageUrl[] = "http://site/up/Update.exe";
constexpr char kInfoPath[] = "C:\\Agent\\Product.info";
constexpr char kPackagePath[] = "C:\\Agent\\Update.exe";
constexpr char kInformUrl[] = "http://site/up/news.txt";
constexpr char kInformPath[] = "C:\\Agent\\news.txt";

EcKeyPair NewKey() {
    EcKeyPair key;
    EXPECT_TRUE(EcGenerate(&key));
    return key;
}

std::string Hex(const std::string& bytes) {
    Sha256Digest digest{};
    EXPECT_TRUE(DigestOf(bytes, &digest));
    return HexDigest(digest);
}

std::string Sign(const EcKeyPair& key, const std::string& bytes) {
    Sha256Digest digest{};
    EcdsaRawSignature raw{};
    EXPECT_TRUE(DigestOf(bytes, &digest) && EcdsaSign(key, digest, &raw));
    return SignatureDer(raw);
}

const EcKeyPair& Publisher() {
    static const EcKeyPair key = NewKey();
    return key;
}

// The scripted agent with `key` pinned; none when empty.
AgentIdentity Pinning(const std::string& key) {
    AgentIdentity self = ScriptedIdentity();
    self.publisherKey = key;
    return self;
}

// An offer the chain passes, its information file signed with the pinned key.
struct SignedSite : CycleFixture {
    std::string package = TokenPackage("T0KEN", "new build");
    std::string infoFile = "[NewSetup]\r\nVersionNew=121\r\nSHA256OfUpdateFile=...\r\n";

    explicit SignedSite(const std::string& key = PinnedKeyText(Publisher().q))
        : CycleFixture(Pinning(key)) {
        SupplyTexts();
        OfferUpdate();
        Set(kInformFinish, 0);
        host.remote[kPackageUrl] = package;
        host.info["NewSetup/SHA256OfUpdateFile"] = Hex(package);
        host.remote[kInfoUrl] = infoFile;
        host.remote[kSignatureUrl] = Sign(Publisher(), infoFile);
    }
    void InformMode() {
        host.info["General/AutoInform"] = "1";
        host.info["AutoInform/NameOfInformFile"] = "news.txt";
        const std::string inform = "a|" + EncodeToken("T0KEN", 3) + "|b|c|The news";
        host.remote[kInformUrl] = inform;
        host.info["AutoInform/SHA256OfInformFile"] = Hex(inform);
    }
    bool Installed() const {
        for (const std::string& event : host.events)
            if (event.rfind("engine ", 0) == 0) return true;
        return false;
    }
    std::vector<std::string> Refusals() const {
        std::vector<std::string> lines;
        for (const std::string& line : host.Logs())
            if (line.rfind("REFUSED: ", 0) == 0) lines.push_back(line);
        return lines;
    }
};

std::string Flipped(std::string bytes, size_t at) {
    bytes[at] ^= 0x20;
    return bytes;
}

TEST(SignedDownload, ASignedOfferInstallsAndAnUnsignedAgentSaysItsChannelIsUnsigned) {
    SignedSite signedSite;
    Shot(signedSite.cycle);
    EXPECT_TRUE(signedSite.Installed());
    EXPECT_TRUE(signedSite.Refusals().empty());
    EXPECT_EQ(signedSite.host.files[kInfoPath], signedSite.infoFile);
    // The signature is fetched from beside the information file, and the shot says nothing of an
    // unsigned channel.
    EXPECT_EQ(1u, std::count(signedSite.host.events.begin(), signedSite.host.events.end(),
                             std::string("download ") + kSignatureUrl + " > memory"));
    for (const std::string& line : signedSite.host.Logs())
        EXPECT_EQ(line.find("unsigned"), std::string::npos) << line;

    // No key: no signature is asked for, nothing is checked, and each shot says so once.
    SignedSite plain("");
    plain.host.remote.erase(kSignatureUrl);
    plain.host.info.erase("NewSetup/SHA256OfUpdateFile");
    Shot(plain.cycle);
    EXPECT_TRUE(plain.Installed());
    const std::vector<std::string> logs = plain.host.Logs();
    EXPECT_EQ("Update channel unsigned: no publisher key is pinned", logs.front());
    EXPECT_EQ(1, std::count(logs.begin(), logs.end(), logs.front()));
    for (const std::string& event : plain.host.events)
        EXPECT_EQ(event.find(".sig"), std::string::npos) << event;
}

TEST(SignedDownload, AHostileInformationFileIsRefusedBeforeAnyOfItsValuesIsUsed) {
    const EcKeyPair other = NewKey();
    const struct {
        const char* what;
        std::function<void(SignedSite&)> attack;
        const char* reason;
    } cases[] = {
        {"flipped byte at the start",
         [](SignedSite& s) { s.host.remote[kInfoUrl] = Flipped(s.infoFile, 1); }, "bad signature"},
        {"flipped byte in the middle",
         [](SignedSite& s) {
             s.host.remote[kInfoUrl] = Flipped(s.infoFile, s.infoFile.size() / 2);
         },
         "bad signature"},
        {"flipped byte at the end",
         [](SignedSite& s) {
             s.host.remote[kInfoUrl] = Flipped(s.infoFile, s.infoFile.size() - 1);
         },
         "bad signature"},
        {"flipped byte in the signature",
         [](SignedSite& s) {
             s.host.remote[kSignatureUrl] = Flipped(s.host.remote[kSignatureUrl], 12);
         },
         "bad signature"},
        {"truncated signature",
         [](SignedSite& s) {
             s.host.remote[kSignatureUrl].resize(s.host.remote[kSignatureUrl].size() - 2);
         },
         "bad signature"},
        {"signature of another file",
         [](SignedSite& s) { s.host.remote[kSignatureUrl] = Sign(Publisher(), s.package); },
         "bad signature"},
        {"signed with another key",
         [&](SignedSite& s) { s.host.remote[kSignatureUrl] = Sign(other, s.infoFile); },
         "bad signature"},
        {"no signature", [](SignedSite& s) { s.host.remote.erase(kSignatureUrl); }, "no signature"},
        {"an error page for the signature",
         [](SignedSite& s) {
             s.host.remote[kSignatureUrl] = "<html><head><title>404</title></head></html>";
         },
         "no signature"},
        {"an older offer, validly signed",
         [](SignedSite& s) { s.host.info["NewSetup/VersionNew"] = "119"; }, "older version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SignedSite s;
        s.vars.cycleMode = CycleMode::kInteractive;
        c.attack(s);
        Shot(s.cycle);
        EXPECT_EQ(Lines({("REFUSED: Product.info - " + std::string(c.reason)).c_str()}),
                  s.Refusals());
        EXPECT_EQ(0u, s.host.files.count(kInfoPath));
        EXPECT_FALSE(s.Installed());
        for (const std::string& event : s.host.events)
            EXPECT_NE(event, std::string("download ") + kPackageUrl + " > " + kPackagePath);
        EXPECT_EQ("GetOkToPerformAU = 0 - Error downloading .INFO file",
                  s.host.Logs()[s.host.Logs().size() - 1]);
        // An interactive check shows why, in the texts of the agent's language.
        ASSERT_FALSE(s.host.boxes.empty());
        EXPECT_EQ(BoxKind::kError, s.host.boxes.back().kind);
        EXPECT_EQ(0u, s.host.boxes.back().text.find("<b>UPDATE REFUSED</b>"));
        EXPECT_NE(s.host.boxes.back().text.find("Product.info<p><p>"), std::string::npos);
    }

    // A pinned text that is no key verifies nothing.
    SignedSite noKey("AAAA");
    noKey.vars.cycleMode = CycleMode::kInteractive;
    Shot(noKey.cycle);
    EXPECT_EQ(Lines({"REFUSED: Product.info - wrong key"}), noKey.Refusals());
    EXPECT_EQ(0u, noKey.host.files.count(kInfoPath));
    EXPECT_FALSE(noKey.Installed());
}

TEST(SignedDownload, AnnouncedFilesMustBeTheOnesTheSignedFileNames) {
    const struct {
        const char* what;
        std::function<void(SignedSite&)> attack;
        const char* file;
        const char* path;
    } cases[] = {
        {"flipped byte at the start of the package",
         [](SignedSite& s) { s.host.remote[kPackageUrl] = Flipped(s.package, 0); }, "Update.exe",
         kPackagePath},
        {"flipped byte in the middle of the package",
         [](SignedSite& s) { s.host.remote[kPackageUrl] = Flipped(s.package, 8); }, "Update.exe",
         kPackagePath},
        {"flipped byte at the end of the package",
         [](SignedSite& s) {
             s.host.remote[kPackageUrl] = Flipped(s.package, s.package.size() - 1);
         },
         "Update.exe", kPackagePath},
        {"an older signed package replayed under the newer information file",
         [](SignedSite& s) { s.host.remote[kPackageUrl] = TokenPackage("T0KEN", "old build"); },
         "Update.exe", kPackagePath},
        {"an information file whose digest is not the package's",
         [](SignedSite& s) {
             s.host.info["NewSetup/SHA256OfUpdateFile"] = Hex(TokenPackage("T0KEN", "other"));
         },
         "Update.exe", kPackagePath},
        {"an information file that names no digest",
         [](SignedSite& s) { s.host.info.erase("NewSetup/SHA256OfUpdateFile"); }, "Update.exe",
         kPackagePath},
        {"a swapped inform file",
         [](SignedSite& s) {
             s.InformMode();
             s.host.remote[kInformUrl] = "a|" + EncodeToken("T0KEN", 3) + "|b|c|Run evil.exe";
         },
         "news.txt", kInformPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SignedSite s;
        c.attack(s);
        Shot(s.cycle);
        EXPECT_EQ(Lines({("REFUSED: " + std::string(c.file) + " - digest mismatch").c_str()}),
                  s.Refusals());
        EXPECT_EQ(0u, s.host.files.count(c.path));
        EXPECT_FALSE(s.Installed());
        EXPECT_TRUE(s.host.informs.empty());
        // The error box the agent shows for a refused download, as for a foreign token.
        ASSERT_EQ(1u, s.host.boxes.size());
        EXPECT_EQ(BoxKind::kError, s.host.boxes[0].kind);
        EXPECT_EQ(std::string("<b>UPDATE REFUSED</b><p><p>This file is not the one its publisher "
                              "signed; it was deleted and nothing was installed:<p><p>") +
                      c.file + "<p><p>The file is not the one the signed information file names.",
                  s.host.boxes[0].text);
    }

    // The texts come from the agent's language section when the package supplies them.
    SignedSite german;
    german.host.original["AutoUpdate/s40"] = "<b>ABGELEHNT</b><p>";
    german.host.original["AutoUpdate/s44"] = "Falsche Datei.";
    german.host.remote[kPackageUrl] = TokenPackage("T0KEN", "evil");
    Shot(german.cycle);
    ASSERT_EQ(1u, german.host.boxes.size());
    EXPECT_EQ("<b>ABGELEHNT</b><p>Update.exe<p><p>Falsche Datei.", german.host.boxes[0].text);

    // The inform file the signed file names is shown.
    SignedSite inform;
    inform.InformMode();
    Shot(inform.cycle);
    ASSERT_EQ(1u, inform.host.informs.size());
    EXPECT_EQ("The news", inform.host.informs[0].text);
}

}  // namespace

namespace {

TEST(SignedDownload, NoByteOfAnUnverifiedInformationFileReachesItsPath) {
    const struct {
        const char* what;
        std::function<void(SignedSite&)> site;
    } cases[] = {
        {"the site fails", [](SignedSite& s) { s.host.downloadErrors[kInfoUrl] = "Unreachable"; }},
        {"an error page",
         [](SignedSite& s) {
             s.host.remote[kInfoUrl] = "<html><head><title>404</title></head></html>";
         }},
        {"an empty file", [](SignedSite& s) { s.host.remote[kInfoUrl] = ""; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SignedSite s;
        // What an earlier probe verified; the control messages read it until it is replaced.
        s.host.files[kInfoPath] = s.infoFile;
        c.site(s);
        Shot(s.cycle);
        EXPECT_TRUE(s.host.Only(std::string("file ") + kInfoPath).empty());
        EXPECT_EQ(0u, s.host.files.count(kInfoPath));
        EXPECT_FALSE(s.Installed());
        EXPECT_EQ("GetOkToPerformAU = 0 - Error downloading .INFO file", s.host.Logs().back());
    }
    // Without a pinned key the file is replaced by whatever came, as it always was.
    SignedSite plain("");
    plain.host.remote[kInfoUrl] = "<html><head><title>404</title></head></html>";
    Shot(plain.cycle);
    EXPECT_EQ(Lines({" (44 bytes)"}), plain.host.Only(std::string("file ") + kInfoPath));
}

// The connection closes half way through the package: the HTTP layer leaves its partial file and
// no error. A pinned agent reports the failed download and removes the partial file; it is no
// foreign token.
TEST(SignedDownload, ATruncatedPackageIsAFailedDownloadThatLeavesNothing) {
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "download confirmed" : "silent");
        SignedSite s;
        if (confirm) s.Set(kConfirmDownload, 1);
        const uint32_t size = static_cast<uint32_t>(s.package.size());
        s.host.announced[kPackageUrl] = size + 1000;
        Shot(s.cycle);
        EXPECT_FALSE(s.Installed());
        const std::vector<std::string> logs = s.host.Logs();
        const std::string error = "Update.exe --- Error downloading file (" + std::to_string(size) +
                                  " of " + std::to_string(size + 1000) + " bytes)";
        EXPECT_EQ(1, std::count(logs.begin(), logs.end(), "ERROR: " + error));
        for (const std::string& file :
             {std::string(kPackagePath), PartialFileName(kPackagePath, size + 1000, 0)})
            EXPECT_EQ(0u, s.host.files.count(file)) << file;
        for (const AgentBox& box : s.host.boxes)
            EXPECT_EQ(box.text.find("Bad Secret Token!"), std::string::npos) << box.text;
        // As any failed download: a notice only when the download was asked for.
        EXPECT_EQ(confirm ? 2u : 0u, s.host.boxes.size());
        if (confirm) {
            EXPECT_EQ(std::string(kPackageUrl) + "<P><P>Unable to Download File!",
                      s.host.boxes.back().text);
        }
    }
}

// The package's digest and token are checked on one opening, and the engine extracts from that
// opening: a file changed at its path after the check (while the install question is up) is not
// what runs.
TEST(SignedDownload, ThePackageRunsFromTheOpeningItWasCheckedOn) {
    SignedSite s;
    s.Set(kConfirmInstall, 1);
    s.host.onBox = [&](const AgentBox&) {
        s.host.files[kPackagePath] = TokenPackage("T0KEN", "swapped");
    };
    Shot(s.cycle);
    ASSERT_TRUE(s.Installed());
    EXPECT_EQ(Lines({kPackagePath}), s.host.held);
    EXPECT_EQ(std::vector<std::string>{s.package}, s.host.installed);
    EXPECT_TRUE(s.host.heldViolations.empty());
    EXPECT_EQ(0u, s.host.files.count(kPackagePath));
}

}  // namespace

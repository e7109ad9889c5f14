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

// An offer the chain passes, its information file signed with the pinned key.
struct SignedSite : CycleFixture {
    std::string package = "T0KEN#new build";
    std::string infoFile = "[NewSetup]\r\nVersionNew=121\r\nSHA256OfUpdateFile=...\r\n";

    SignedSite() {
        SupplyTexts();
        OfferUpdate();
        Set(kInformFinish, 0);
        host.publisherKey = PinnedKeyText(Publisher().q);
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
    SignedSite plain;
    plain.host.publisherKey.clear();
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
        {"a pinned key that is no key", [](SignedSite& s) { s.host.publisherKey = "AAAA"; },
         "wrong key"},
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
         [](SignedSite& s) { s.host.remote[kPackageUrl] = "T0KEN#old build"; }, "Update.exe",
         kPackagePath},
        {"an information file whose digest is not the package's",
         [](SignedSite& s) { s.host.info["NewSetup/SHA256OfUpdateFile"] = Hex("T0KEN#other"); },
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
    german.host.remote[kPackageUrl] = "T0KEN#evil";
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

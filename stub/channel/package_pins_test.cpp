#include "stub/channel/package_pins.h"

#include <gtest/gtest.h>

#include "stub/channel/channel_test_support.h"
#include "stub/package/test_package.h"

using channeltest::Digest;
using channeltest::NewKey;
using channeltest::Sign;

namespace {

// A package with the given update and web parameters and build stamp.
std::string PackageWith(const std::string& update, const std::string& web, uint64_t stamp) {
    const std::string stub = testpkg::StubImage();
    std::string file =
        stub + testpkg::Block(int32_t(testpkg::kLanguage.size()), testpkg::kLanguage) +
        testpkg::Block(int32_t(update.size()), update) + testpkg::Block(int32_t(web.size()), web);
    PackageTrailer t = testpkg::BaseTrailer(uint32_t(stub.size()));
    t.headerBlockCount = 3;
    t.buildStamp = stamp;
    return file + testpkg::TrailerBytes(t);
}

struct Package {
    std::string bytes;
    MemoryFileReader reader{""};
    std::unique_ptr<TGFileInfo> info;
    Package(const std::string& update, const std::string& web, uint64_t stamp = 3900000000)
        : bytes(PackageWith(update, web, stamp)),
          reader(bytes),
          info(std::make_unique<TGFileInfo>(&reader)) {}
};

}  // namespace

TEST(PackagePins, AnAgentPinsItsKeysAsASetAndItsProduct) {
    const EcKeyPair a = NewKey(), s = NewKey(), t = NewKey();
    const std::string ka = PinnedKeyText(a.q), ks = PinnedKeyText(s.q), kt = PinnedKeyText(t.q);
    const struct {
        const char* what;
        std::string update;
        std::vector<EcPoint> keys;
        uint32_t version;
        const char* product;
    } cases[] = {
        {"nothing pinned", "|http://|.info|.exe||0|", {}, 1, ""},
        {"one key, as before", "|u|T.info|A.exe|tok|0|" + ka + "|", {a.q}, 1, ""},
        {"spares, a set and a product",
         "|u|T.info|A.exe|tok|0|" + ka + "|SpareKeys=" + ks + "," + kt +
             "|Product=Example Tool|KeySet=4|",
         {a.q, s.q, t.q},
         4,
         "Example Tool"},
        {"a product without a key", "|u|T.info|A.exe|tok|0||Product=Example|", {}, 1, "Example"},
        {"a spare that is no key",
         "|u|T.info|A.exe|tok|0|" + ka + "|SpareKeys=" + ks + ",MFkw|",
         {},
         1,
         ""},
        {"a primary that is no key", "|u|T.info|A.exe|tok|0|MFkw|SpareKeys=" + ks + "|", {}, 1, ""},
    };
    for (const auto& c : cases) {
        const Package package(c.update, "|w|p.exe|0|tok|1|");
        ASSERT_TRUE(package.info->valid()) << c.what;
        const PackagePins pins = AgentPinsOf(*package.info);
        EXPECT_EQ(pins.keys.keys, c.keys) << c.what;
        EXPECT_EQ(pins.keys.version, c.version) << c.what;
        EXPECT_EQ(pins.product, c.product) << c.what;
    }
}

// A web stub pinned to a key and its spare installs what either signed, and nothing older than the
// package it was made for.
TEST(PackagePins, AWebStubRefusesWhatItsPinsDoNotAllow) {
    const EcKeyPair a = NewKey(), s = NewKey(), other = NewKey();
    const std::string ka = PinnedKeyText(a.q), ks = PinnedKeyText(s.q);
    const Package made("|u|i|a|t|0|", "|w|p.exe|0|tok|1|" + ka + "||", 3900000000);
    const Package older("|u|i|a|t|0|", "|w|p.exe|0|tok|1|" + ka + "||", 3899999999);
    const Package foreign("|u|i|a|t|0|", "|w|p.exe|0|tok|1|" + PinnedKeyText(other.q) + "||");
    const auto sign = [](const EcKeyPair& key, const Package& p) { return Sign(key, p.bytes); };
    const std::string byA = sign(a, made), bySpare = sign(s, made), olderByA = sign(a, older),
                      foreignByOther = sign(other, foreign), foreignByA = sign(a, foreign);

    const std::string keyOnly = "|w|p.exe|0|tok|1|" + ka + "||SpareKeys=" + ks + "|";
    const std::string withMinimum = keyOnly + "MinimumBuildStamp=3900000000|";
    const std::string digestAndMinimum =
        "|w|p.exe|0|tok|1||" + HexDigest(Digest(older.bytes)) + "|MinimumBuildStamp=3900000000|";
    const struct {
        const char* what;
        std::string web;
        const Package* package;
        const std::string* signature;
        Refusal verdict;
    } cases[] = {
        {"nothing pinned", "|w|p.exe|0|tok|1|", &older, nullptr, Refusal::kNone},
        {"signed by the key", keyOnly, &made, &byA, Refusal::kNone},
        {"signed by the spare", keyOnly, &made, &bySpare, Refusal::kNone},
        {"an older package, key only: as before", keyOnly, &older, &olderByA, Refusal::kNone},
        {"an older package, with a minimum", withMinimum, &older, &olderByA,
         Refusal::kOlderPackage},
        {"the package it was made for", withMinimum, &made, &byA, Refusal::kNone},
        {"an older package, unsigned", withMinimum, &older, nullptr, Refusal::kNoSignature},
        {"another publisher's package", withMinimum, &foreign, &foreignByOther, Refusal::kWrongKey},
        {"signed by the key, whatever key the package names", keyOnly, &foreign, &foreignByA,
         Refusal::kNone},
        {"digest and key pinned, the digest matching, unsigned",
         "|w|p.exe|0|tok|1|" + ka + "|" + HexDigest(Digest(made.bytes)) + "|", &made, nullptr,
         Refusal::kNoSignature},
        {"its digest pinned, another package",
         "|w|p.exe|0|tok|1||" + HexDigest(Digest(made.bytes)) + "|", &older, nullptr,
         Refusal::kDigestMismatch},
        {"its digest pinned, but older", digestAndMinimum, &older, nullptr, Refusal::kOlderPackage},
        {"a minimum that is no number", keyOnly + "MinimumBuildStamp=soon|", &made, &byA,
         Refusal::kOlderPackage},
        {"a pinned key that is no key", "|w|p.exe|0|tok|1|MFkw||", &made, &byA, Refusal::kWrongKey},
    };
    for (const auto& c : cases) {
        const Package stub("|u|i|a|t|0|", c.web);
        const WebPins pins = WebPinsOf(*stub.info);
        EXPECT_EQ(Pins(pins), c.web != "|w|p.exe|0|tok|1|") << c.what;
        EXPECT_EQ(CheckWebPackage(pins, Digest(c.package->bytes), c.signature, *c.package->info),
                  c.verdict)
            << c.what;
    }
}

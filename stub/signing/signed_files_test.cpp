#include "stub/signing/signed_files.h"

#include <gtest/gtest.h>

#include <set>

#include "stub/signing/key_formats.h"
#include "stub/signing/signing_fixtures.h"

namespace {

EcPoint OpensslKey() {
    std::string der;
    EcPoint q{};
    EXPECT_TRUE(ParsePem(kOpensslPublicPem, kPublicKeyLabel, &der) && ParsePublicKeyDer(der, &q));
    return q;
}

Sha256Digest Digest(std::string_view bytes) {
    Sha256Digest d{};
    EXPECT_TRUE(DigestOf(bytes, &d));
    return d;
}

TEST(SignedFiles, TheBackendHashesSignsAndVerifiesWhatOpensslMade) {
    EXPECT_EQ(HexDigest(Digest("abc")), kAbcSha256);
    std::string signature;
    ASSERT_TRUE(FromBase64(kOpensslAbcSignature, &signature));
    const EcPoint pinned = OpensslKey();
    EXPECT_EQ(CheckSignature(pinned, Digest("abc"), &signature, ""), Refusal::kNone);

    EcKeyPair mine;
    ASSERT_TRUE(EcGenerate(&mine));
    EcdsaRawSignature raw;
    ASSERT_TRUE(EcdsaSign(mine, Digest("abc"), &raw));
    const std::string mySignature = SignatureDer(raw);
    EXPECT_EQ(CheckSignature(mine.q, Digest("abc"), &mySignature, ""), Refusal::kNone);
    // A point off the curve verifies nothing.
    EcPoint offCurve = mine.q;
    offCurve[63] ^= 1;
    EXPECT_EQ(CheckSignature(offCurve, Digest("abc"), &mySignature, ""), Refusal::kBadSignature);
}

TEST(SignedFiles, EveryWayASignatureFailsHasItsReason) {
    const EcPoint pinned = OpensslKey();
    std::string good;
    ASSERT_TRUE(FromBase64(kOpensslAbcSignature, &good));
    EcKeyPair other;
    ASSERT_TRUE(EcGenerate(&other));
    EcdsaRawSignature raw;
    ASSERT_TRUE(EcdsaSign(other, Digest("abc"), &raw));
    const std::string byOther = SignatureDer(raw);
    std::string flipped = good;
    flipped[10] ^= 0x01;
    const std::string empty;
    const std::string truncated = good.substr(0, good.size() - 3);

    const struct {
        const char* what;
        const std::string* signature;
        std::string data;
        std::string signer;
        Refusal expected;
    } cases[] = {
        {"valid", &good, "abc", "", Refusal::kNone},
        {"valid, file names the pinned key", &good, "abc", PinnedKeyText(pinned), Refusal::kNone},
        {"no signature file", nullptr, "abc", "", Refusal::kNoSignature},
        {"empty signature file", &empty, "abc", "", Refusal::kNoSignature},
        {"flipped byte in the signature", &flipped, "abc", "", Refusal::kBadSignature},
        {"truncated signature", &truncated, "abc", "", Refusal::kBadSignature},
        {"signature of another file", &good, "abd", "", Refusal::kBadSignature},
        {"other key, unnamed", &byOther, "abc", "", Refusal::kBadSignature},
        {"other key, named by the file", &byOther, "abc", PinnedKeyText(other.q),
         Refusal::kWrongKey},
        {"bad signature, file names the pinned key", &flipped, "abc", PinnedKeyText(pinned),
         Refusal::kBadSignature},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckSignature(pinned, Digest(c.data), c.signature, c.signer), c.expected)
            << c.what;
}

TEST(SignedFiles, DigestsAndPinnedKeys) {
    EXPECT_EQ(CheckDigest(kAbcSha256, Digest("abc")), Refusal::kNone);
    EXPECT_EQ(CheckDigest(kAbcSha256, Digest("abd")), Refusal::kDigestMismatch);
    EXPECT_EQ(CheckDigest("", Digest("abc")), Refusal::kDigestMismatch);

    // A file read in 1 MiB pieces hashes as the bytes do.
    std::string big(3u << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 13));
    MemoryFileReader file(big);
    Sha256Digest fromFile{};
    ASSERT_TRUE(DigestOf(file, &fromFile));
    EXPECT_EQ(fromFile, Digest(big));

    const EcPoint q = OpensslKey();
    EcPoint back{};
    ASSERT_TRUE(ParsePinnedKey(PinnedKeyText(q), &back));
    EXPECT_EQ(back, q);
    EXPECT_FALSE(ParsePinnedKey("", &back));
    EXPECT_FALSE(ParsePinnedKey(PinnedKeyText(q).substr(4), &back));

    EXPECT_EQ(RefusalLogLine("Update.exe", Refusal::kDigestMismatch),
              "REFUSED: Update.exe - digest mismatch");
    EXPECT_EQ(RefusalBoxText("H:<p>", "Update.exe", "why"), "H:<p>Update.exe<p><p>why");
}

// Every reason has words of its own for the log and a language key of its own for the box; a file
// the publisher signed but that may not be used here is not called a forgery.
TEST(SignedFiles, EveryRefusalHasItsOwnWordsAndTexts) {
    std::set<std::string> words, keys;
    for (int r = static_cast<int>(Refusal::kBadSignature);
         r <= static_cast<int>(Refusal::kOlderPackage); ++r) {
        const Refusal refusal = static_cast<Refusal>(r);
        EXPECT_TRUE(words.insert(RefusalWords(refusal)).second) << RefusalWords(refusal);
        EXPECT_TRUE(keys.insert(RefusalText(refusal).key).second) << RefusalWords(refusal);
        EXPECT_NE(std::string(RefusalText(refusal).fallback), "");
    }
    EXPECT_EQ(words.count("accepted"), 0u);
    for (const Refusal signedButRefused :
         {Refusal::kExpired, Refusal::kOlderPublication, Refusal::kWrongProduct,
          Refusal::kBadKeySet, Refusal::kOlderPackage})
        EXPECT_STREQ(RefusalHeading(signedButRefused).key, "s46") << RefusalWords(signedButRefused);
    for (const Refusal notThePublishers :
         {Refusal::kBadSignature, Refusal::kNoSignature, Refusal::kWrongKey,
          Refusal::kDigestMismatch, Refusal::kRetiredKey})
        EXPECT_STREQ(RefusalHeading(notThePublishers).key, "s40") << RefusalWords(notThePublishers);
    EXPECT_EQ(RefusalLogLine("Tool.info", Refusal::kOlderPublication),
              "REFUSED: Tool.info - older publication");
}

}  // namespace

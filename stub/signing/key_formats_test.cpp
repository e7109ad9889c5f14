#include "stub/signing/key_formats.h"

#include <gtest/gtest.h>

#include "stub/signing/signing_fixtures.h"

namespace {

std::string Der(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

TEST(KeyFormats, ReadsTheOpensslKeysAndWritesThemBackByteForByte) {
    std::string der;
    ASSERT_TRUE(ParsePem(kOpensslPrivatePem, kPrivateKeyLabel, &der));
    EcKeyPair pair;
    ASSERT_TRUE(ParsePrivateKeyDer(der, &pair));
    EXPECT_EQ(Pem(kPrivateKeyLabel, PrivateKeyDer(pair)), kOpensslPrivatePem);
    ASSERT_TRUE(ParsePem(kOpensslPublicPem, kPublicKeyLabel, &der));
    EcPoint q;
    ASSERT_TRUE(ParsePublicKeyDer(der, &q));
    EXPECT_EQ(q, pair.q);
    EXPECT_EQ(Pem(kPublicKeyLabel, PublicKeyDer(q)), kOpensslPublicPem);
    // A private key is not a public one, and a cut or lengthened key is nothing.
    EXPECT_FALSE(ParsePem(kOpensslPrivatePem, kPublicKeyLabel, &der));
    EXPECT_FALSE(ParsePublicKeyDer(der.substr(0, der.size() - 1), &q));
    EXPECT_FALSE(ParsePublicKeyDer(der + "x", &q));
    std::string otherCurve = der;
    otherCurve[22] = 0x22;  // secp384r1's last arc
    EXPECT_FALSE(ParsePublicKeyDer(otherCurve, &q));
}

TEST(KeyFormats, Base64MatchesTheStandardVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(Base64(plain), coded);
        std::string back;
        EXPECT_TRUE(FromBase64(coded, &back));
        EXPECT_EQ(back, plain);
    }
    std::string out;
    for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9*", "Zg=a"})
        EXPECT_FALSE(FromBase64(bad, &out)) << bad;
}

TEST(KeyFormats, SignatureDerRoundTripsAndRefusesWhatIsNotStrictDer) {
    std::string der;
    ASSERT_TRUE(FromBase64(kOpensslAbcSignature, &der));
    EcdsaRawSignature raw;
    ASSERT_TRUE(ParseSignatureDer(der, &raw));
    EXPECT_EQ(SignatureDer(raw), der);

    // r with its top bit set takes a leading zero; small values stay short.
    EcdsaRawSignature high{};
    high[0] = 0x80;
    high[63] = 1;
    const std::string highDer = SignatureDer(high);
    EXPECT_EQ(highDer.substr(0, 5), Der({0x30, 0x26, 0x02, 0x21, 0x00}));
    EcdsaRawSignature back;
    ASSERT_TRUE(ParseSignatureDer(highDer, &back));
    EXPECT_EQ(back, high);

    const struct {
        const char* what;
        std::string der;
    } refused[] = {
        {"empty", ""},
        {"cut", der.substr(0, der.size() - 1)},
        {"trailing byte", der + "x"},
        {"not a sequence", Der({0x31, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01})},
        {"zero r", Der({0x30, 0x06, 0x02, 0x01, 0x00, 0x02, 0x01, 0x01})},
        {"negative s", Der({0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x81})},
        {"non-minimal r", Der({0x30, 0x07, 0x02, 0x02, 0x00, 0x01, 0x02, 0x01, 0x01})},
        {"empty integer", Der({0x30, 0x05, 0x02, 0x00, 0x02, 0x01, 0x01})},
        {"length past the end", Der({0x30, 0x06, 0x02, 0x05, 0x01, 0x02, 0x01, 0x01})},
    };
    for (const auto& c : refused) EXPECT_FALSE(ParseSignatureDer(c.der, &raw)) << c.what;
    std::string tooWide = Der({0x30, 0x26, 0x02, 0x21, 0x01});
    tooWide += std::string(32, '\x01') + Der({0x02, 0x01, 0x01});
    EXPECT_FALSE(ParseSignatureDer(tooWide, &raw));
}

TEST(KeyFormats, HexDigestsReadEitherCase) {
    Sha256Digest digest;
    ASSERT_TRUE(ParseHexDigest(kAbcSha256, &digest));
    EXPECT_EQ(HexDigest(digest), kAbcSha256);
    std::string upper = kAbcSha256;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Sha256Digest again;
    ASSERT_TRUE(ParseHexDigest(upper, &again));
    EXPECT_EQ(again, digest);
    EXPECT_FALSE(ParseHexDigest(upper.substr(1), &again));
    EXPECT_FALSE(ParseHexDigest("g" + upper.substr(1), &again));
}

}  // namespace

// Keys and signatures made on the spot for the channel's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "stub/signing/key_formats.h"
#include "stub/signing/signed_files.h"

namespace channeltest {

inline EcKeyPair NewKey() {
    EcKeyPair key;
    EXPECT_TRUE(EcGenerate(&key));
    return key;
}

inline Sha256Digest Digest(const std::string& bytes) {
    Sha256Digest digest{};
    EXPECT_TRUE(DigestOf(bytes, &digest));
    return digest;
}

inline std::string Sign(const EcKeyPair& key, const std::string& bytes) {
    EcdsaRawSignature raw{};
    EXPECT_TRUE(EcdsaSign(key, Digest(bytes), &raw));
    return SignatureDer(raw);
}

}  // namespace channeltest

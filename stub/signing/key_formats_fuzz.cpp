// Arbitrary text as a key file, a pinned key, a signature and a digest.
#include <cstdint>
#include <string>

#include "stub/signing/key_formats.h"
#include "stub/signing/signed_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string der;
    EcPoint q{};
    EcKeyPair pair;
    EcdsaRawSignature sig{};
    Sha256Digest digest{};
    if (ParsePem(text, kPublicKeyLabel, &der)) ParsePublicKeyDer(der, &q);
    if (ParsePem(text, kPrivateKeyLabel, &der)) ParsePrivateKeyDer(der, &pair);
    if (ParseSignatureDer(text, &sig) && SignatureDer(sig) != text) __builtin_trap();
    ParsePinnedKey(text, &q);
    ParseHexDigest(text, &digest);
    if (FromBase64(text, &der) && Base64(der).size() > text.size() + 4) __builtin_trap();
    return 0;
}

#include "tools/package_builder/command_files.h"

#include <fstream>
#include <iostream>

#include "stub/signing/key_formats.h"
#include "stub/signing/signed_files.h"
#include "tools/package_builder/stdio_files.h"

namespace {

constexpr size_t kMaxKeyFile = 4096;

}  // namespace

int Fail(const std::string& text) {
    std::cerr << "wyvern-pack: " << text << "\n";
    return 1;
}

bool ReadSmall(const std::string& path, size_t limit, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text->assign(limit + 1, '\0');
    in.read(text->data(), static_cast<std::streamsize>(limit + 1));
    text->resize(static_cast<size_t>(in.gcount()));
    return text->size() <= limit;
}

bool ReadKey(const std::string& path, const char* label, std::string* der) {
    std::string text;
    return ReadSmall(path, kMaxKeyFile, &text) && ParsePem(text, label, der);
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) && out.flush();
}

bool FileDigest(const std::string& path, Sha256Digest* digest) {
    auto file = StdioFileReader::Open(path);
    return file && DigestOf(*file, digest);
}

bool ReadPrivateKey(const std::string& path, EcKeyPair* key) {
    std::string der;
    return ReadKey(path, kPrivateKeyLabel, &der) && ParsePrivateKeyDer(der, key);
}

int WriteSignature(const EcKeyPair& key, const std::string& keyPath, const Sha256Digest& digest,
                   const std::string& what, const std::string& out) {
    EcdsaRawSignature raw;
    if (!EcdsaSign(key, digest, &raw)) return Fail("the system could not sign " + what);
    if (!EcdsaVerify(key.q, digest, raw)) return Fail(keyPath + ": the key's halves do not match");
    if (!WriteWhole(out, SignatureDer(raw))) return Fail("cannot write " + out);
    return 0;
}

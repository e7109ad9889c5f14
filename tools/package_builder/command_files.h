// What wyvern-pack's key and signing commands share: their files read and written whole, and the
// way they fail.
#pragma once

#include <cstddef>
#include <string>

#include "stub/signing/crypto.h"

// "wyvern-pack: " and the text on standard error; answers the exit status 1.
int Fail(const std::string& text);
// At most `limit` bytes; false when the file cannot be read or holds more.
bool ReadSmall(const std::string& path, size_t limit, std::string* text);
// The DER inside a key file's PEM block of `label`.
bool ReadKey(const std::string& path, const char* label, std::string* der);
bool WriteWhole(const std::string& path, const std::string& bytes);
bool FileDigest(const std::string& path, Sha256Digest* digest);
// A P-256 private key from its PKCS#8 PEM file.
bool ReadPrivateKey(const std::string& path, EcKeyPair* key);
// Signs `digest` (of `what`) and writes the DER signature to `out`; a signature that the key's
// own public half does not accept is never written. The exit status, 0 when written.
int WriteSignature(const EcKeyPair& key, const std::string& keyPath, const Sha256Digest& digest,
                   const std::string& what, const std::string& out);

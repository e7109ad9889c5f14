// P-256 keys and ECDSA signatures in the encodings the openssl command line reads: a public key
// as DER SubjectPublicKeyInfo, a private key as DER PKCS#8 (the EC key with its public point),
// both inside PEM armour; a signature as a DER ECDSA-Sig-Value. Only the one curve is accepted,
// so every structure has a fixed frame and is checked byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "stub/signing/crypto.h"

inline constexpr char kPublicKeyLabel[] = "PUBLIC KEY";
inline constexpr char kPrivateKeyLabel[] = "PRIVATE KEY";

std::string PublicKeyDer(const EcPoint& q);
bool ParsePublicKeyDer(std::string_view der, EcPoint* q);
std::string PrivateKeyDer(const EcKeyPair& key);
bool ParsePrivateKeyDer(std::string_view der, EcKeyPair* key);

std::string Base64(std::string_view bytes);
// Strict: the standard alphabet with padding; line breaks are skipped.
bool FromBase64(std::string_view text, std::string* bytes);
// Armour with 64-character lines.
std::string Pem(std::string_view label, std::string_view der);
// The DER inside the first block of `label`.
bool ParsePem(std::string_view text, std::string_view label, std::string* der);

// A minimal DER encoding; 72 bytes at most.
std::string SignatureDer(const EcdsaRawSignature& sig);
// Accepts only DER: minimal lengths and integers, both values in 1 .. 2^256 - 1, nothing after.
bool ParseSignatureDer(std::string_view der, EcdsaRawSignature* sig);

// Lower-case hex, as sha256sum writes it.
std::string HexDigest(const Sha256Digest& digest);
// 64 hex digits of either case.
bool ParseHexDigest(std::string_view text, Sha256Digest* digest);

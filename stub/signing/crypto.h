// The one seam to the platform's cryptography: SHA-256 and ECDSA over P-256. OpenSSL's libcrypto
// natively, the system's CNG (bcrypt.dll) on Windows; the formats and decisions above it are
// portable. Keys and signatures cross it raw, so both backends take the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

using Sha256Digest = std::array<uint8_t, 32>;
// An uncompressed P-256 point: X then Y, big-endian.
using EcPoint = std::array<uint8_t, 64>;
using EcScalar = std::array<uint8_t, 32>;
// r then s, big-endian, 32 bytes each.
using EcdsaRawSignature = std::array<uint8_t, 64>;

struct EcKeyPair {
    EcScalar d{};
    EcPoint q{};
};

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    // False once the platform failed; later calls then do nothing.
    bool Add(const void* data, size_t size);
    bool Finish(Sha256Digest* digest);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// False for a point off the curve as well as for a signature that does not hold.
bool EcdsaVerify(const EcPoint& key, const Sha256Digest& digest, const EcdsaRawSignature& sig);
bool EcdsaSign(const EcKeyPair& key, const Sha256Digest& digest, EcdsaRawSignature* sig);
bool EcGenerate(EcKeyPair* key);

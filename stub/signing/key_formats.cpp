#include "stub/signing/key_formats.h"

#include <algorithm>
#include <cstring>

namespace {

// SubjectPublicKeyInfo { id-ecPublicKey, prime256v1 } with an uncompressed point: 91 bytes.
constexpr uint8_t kSpkiHead[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                 0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
// PKCS#8 { version 0, the same algorithm, ECPrivateKey { 1, d, [1] point } }: 138 bytes.
constexpr uint8_t kPkcs8Head[] = {0x30, 0x81, 0x87, 0x02, 0x01, 0x00, 0x30, 0x13, 0x06,
                                  0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01, 0x06,
                                  0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07,
                                  0x04, 0x6d, 0x30, 0x6b, 0x02, 0x01, 0x01, 0x04, 0x20};
constexpr uint8_t kPkcs8Middle[] = {0xa1, 0x44, 0x03, 0x42, 0x00, 0x04};

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string_view Bytes(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

bool HasPrefix(std::string_view text, const uint8_t* prefix, size_t size) {
    return text.size() >= size && std::memcmp(text.data(), prefix, size) == 0;
}

template <size_t N>
void Take(std::string_view from, size_t at, std::array<uint8_t, N>* to) {
    std::memcpy(to->data(), from.data() + at, N);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One DER INTEGER of at most 32 value bytes, positive and minimal, right-aligned into `out`.
bool ReadInteger(std::string_view der, size_t* at, uint8_t* out) {
    if (der.size() - *at < 2 || der[*at] != 0x02) return false;
    const size_t length = static_cast<uint8_t>(der[*at + 1]);
    *at += 2;
    if (length == 0 || length > 33 || der.size() - *at < length) return false;
    const auto* v = reinterpret_cast<const uint8_t*>(der.data() + *at);
    if (v[0] & 0x80) return false;                                // negative
    if (length > 1 && v[0] == 0 && !(v[1] & 0x80)) return false;  // not minimal
    if (length == 33 && v[0] != 0) return false;                  // above 256 bits
    const size_t skip = length == 33 ? 1 : 0;
    std::memset(out, 0, 32);
    std::memcpy(out + 32 - (length - skip), v + skip, length - skip);
    *at += length;
    return std::any_of(out, out + 32, [](uint8_t b) { return b != 0; });
}

std::string Integer(const uint8_t* value) {
    size_t first = 0;
    while (first < 31 && value[first] == 0) ++first;
    std::string out;
    if (value[first] & 0x80) out.push_back('\0');
    out.append(reinterpret_cast<const char*>(value + first), 32 - first);
    return std::string{0x02, static_cast<char>(out.size())} + out;
}

}  // namespace

std::string PublicKeyDer(const EcPoint& q) {
    return std::string(Bytes(kSpkiHead, sizeof kSpkiHead)) + std::string(Bytes(q.data(), q.size()));
}

bool ParsePublicKeyDer(std::string_view der, EcPoint* q) {
    if (der.size() != sizeof kSpkiHead + 64 || !HasPrefix(der, kSpkiHead, sizeof kSpkiHead))
        return false;
    Take(der, sizeof kSpkiHead, q);
    return true;
}

std::string PrivateKeyDer(const EcKeyPair& key) {
    return std::string(Bytes(kPkcs8Head, sizeof kPkcs8Head)) +
           std::string(Bytes(key.d.data(), key.d.size())) +
           std::string(Bytes(kPkcs8Middle, sizeof kPkcs8Middle)) +
           std::string(Bytes(key.q.data(), key.q.size()));
}

bool ParsePrivateKeyDer(std::string_view der, EcKeyPair* key) {
    constexpr size_t kMiddleAt = sizeof kPkcs8Head + 32;
    if (der.size() != kMiddleAt + sizeof kPkcs8Middle + 64 ||
        !HasPrefix(der, kPkcs8Head, sizeof kPkcs8Head) ||
        !HasPrefix(der.substr(kMiddleAt), kPkcs8Middle, sizeof kPkcs8Middle))
        return false;
    Take(der, sizeof kPkcs8Head, &key->d);
    Take(der, kMiddleAt + sizeof kPkcs8Middle, &key->q);
    return true;
}

std::string Base64(std::string_view bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 2]);
        for (size_t k = 0; k < 4; ++k)
            out.push_back(i + k <= bytes.size() ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=');
    }
    return out;
}

bool FromBase64(std::string_view text, std::string* bytes) {
    bytes->clear();
    uint32_t group = 0;
    int count = 0, padding = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n') continue;
        const char* at = c ? std::strchr(kAlphabet, c) : nullptr;
        if (c == '=') {
            ++padding;
            group <<= 6;
        } else if (!at || padding) {
            return false;
        } else {
            group = (group << 6) | static_cast<uint32_t>(at - kAlphabet);
        }
        if (++count == 4) {
            if (padding > 2) return false;
            for (int k = 0; k < 3 - padding; ++k)
                bytes->push_back(static_cast<char>((group >> (16 - 8 * k)) & 0xff));
            count = 0;
            group = 0;
        }
    }
    return count == 0;
}

std::string Pem(std::string_view label, std::string_view der) {
    const std::string body = Base64(der);
    std::string out = "-----BEGIN " + std::string(label) + "-----\n";
    for (size_t i = 0; i < body.size(); i += 64) out += body.substr(i, 64) + "\n";
    return out + "-----END " + std::string(label) + "-----\n";
}

bool ParsePem(std::string_view text, std::string_view label, std::string* der) {
    const std::string begin = "-----BEGIN " + std::string(label) + "-----";
    const std::string end = "-----END " + std::string(label) + "-----";
    const size_t from = text.find(begin);
    if (from == std::string_view::npos) return false;
    const size_t bodyAt = from + begin.size();
    const size_t to = text.find(end, bodyAt);
    return to != std::string_view::npos && FromBase64(text.substr(bodyAt, to - bodyAt), der) &&
           !der->empty();
}

std::string SignatureDer(const EcdsaRawSignature& sig) {
    const std::string body = Integer(sig.data()) + Integer(sig.data() + 32);
    return std::string{0x30, static_cast<char>(body.size())} + body;
}

bool ParseSignatureDer(std::string_view der, EcdsaRawSignature* sig) {
    if (der.size() < 8 || der.size() > 72 || der[0] != 0x30 ||
        static_cast<uint8_t>(der[1]) != der.size() - 2)
        return false;
    size_t at = 2;
    return ReadInteger(der, &at, sig->data()) && ReadInteger(der, &at, sig->data() + 32) &&
           at == der.size();
}

std::string HexDigest(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

bool ParseHexDigest(std::string_view text, Sha256Digest* digest) {
    if (text.size() != 64) return false;
    for (size_t i = 0; i < 32; ++i) {
        const int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        (*digest)[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

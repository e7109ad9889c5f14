// The cryptography seam on libcrypto: keys enter as the DER the portable code frames, signatures
// leave and enter as DER converted at the seam.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <string>

#include "stub/signing/crypto.h"
#include "stub/signing/key_formats.h"

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct CtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

Pkey FromDer(const std::string& der, bool isPrivate) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    const long size = static_cast<long>(der.size());
    return Pkey(isPrivate ? d2i_AutoPrivateKey(nullptr, &p, size) : d2i_PUBKEY(nullptr, &p, size));
}

PkeyCtx SignatureContext(EVP_PKEY* key) {
    PkeyCtx ctx(key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr);
    return ctx;
}

}  // namespace

struct Sha256::State {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

bool Sha256::Add(const void* data, size_t size) {
    if (state_->ok) state_->ok = EVP_DigestUpdate(state_->ctx, data, size) == 1;
    return state_->ok;
}

bool Sha256::Finish(Sha256Digest* digest) {
    unsigned int size = 0;
    if (state_->ok)
        state_->ok =
            EVP_DigestFinal_ex(state_->ctx, digest->data(), &size) == 1 && size == digest->size();
    return state_->ok;
}

bool EcdsaVerify(const EcPoint& key, const Sha256Digest& digest, const EcdsaRawSignature& sig) {
    const Pkey pkey = FromDer(PublicKeyDer(key), false);
    const PkeyCtx ctx = SignatureContext(pkey.get());
    const std::string der = SignatureDer(sig);
    return ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
           EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) == 1 &&
           EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char*>(der.data()),
                           der.size(), digest.data(), digest.size()) == 1;
}

bool EcdsaSign(const EcKeyPair& key, const Sha256Digest& digest, EcdsaRawSignature* sig) {
    const Pkey pkey = FromDer(PrivateKeyDer(key), true);
    const PkeyCtx ctx = SignatureContext(pkey.get());
    unsigned char der[80];
    size_t size = sizeof der;
    return ctx && EVP_PKEY_sign_init(ctx.get()) == 1 &&
           EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) == 1 &&
           EVP_PKEY_sign(ctx.get(), der, &size, digest.data(), digest.size()) == 1 &&
           ParseSignatureDer({reinterpret_cast<const char*>(der), size}, sig);
}

bool EcGenerate(EcKeyPair* key) {
    const Pkey pkey(EVP_EC_gen("P-256"));
    if (!pkey) return false;
    BIGNUM* d = nullptr;
    unsigned char point[65];
    size_t pointSize = 0;
    const bool ok = EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d) == 1 &&
                    BN_bn2binpad(d, key->d.data(), static_cast<int>(key->d.size())) == 32 &&
                    EVP_PKEY_get_octet_string_param(pkey.get(), OSSL_PKEY_PARAM_PUB_KEY, point,
                                                    sizeof point, &pointSize) == 1 &&
                    pointSize == sizeof point && point[0] == 0x04;
    BN_clear_free(d);
    if (ok) std::copy(point + 1, point + sizeof point, key->q.begin());
    return ok;
}

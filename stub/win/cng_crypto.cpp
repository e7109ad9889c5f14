// The cryptography seam on the system's CNG, bcrypt.dll taken from the system directory and bound
// by name like the stub's other libraries. Its providers stay open for the process.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <cstring>

#include "stub/signing/crypto.h"
#include "stub/win/system_libraries.h"

namespace {

struct Cng {
    decltype(BCryptOpenAlgorithmProvider)* open = nullptr;
    decltype(BCryptCreateHash)* createHash = nullptr;
    decltype(BCryptHashData)* hashData = nullptr;
    decltype(BCryptFinishHash)* finishHash = nullptr;
    decltype(BCryptDestroyHash)* destroyHash = nullptr;
    decltype(BCryptImportKeyPair)* importKey = nullptr;
    decltype(BCryptVerifySignature)* verify = nullptr;
    decltype(BCryptSignHash)* sign = nullptr;
    decltype(BCryptGenerateKeyPair)* generate = nullptr;
    decltype(BCryptFinalizeKeyPair)* finalize = nullptr;
    decltype(BCryptExportKey)* exportKey = nullptr;
    decltype(BCryptDestroyKey)* destroyKey = nullptr;
    BCRYPT_ALG_HANDLE sha256 = nullptr;
    BCRYPT_ALG_HANDLE ecdsa = nullptr;

    Cng() {
        HMODULE module = LoadSystemLibrary("bcrypt.dll");
        BindFunction(module, open, "BCryptOpenAlgorithmProvider");
        BindFunction(module, createHash, "BCryptCreateHash");
        BindFunction(module, hashData, "BCryptHashData");
        BindFunction(module, finishHash, "BCryptFinishHash");
        BindFunction(module, destroyHash, "BCryptDestroyHash");
        BindFunction(module, importKey, "BCryptImportKeyPair");
        BindFunction(module, verify, "BCryptVerifySignature");
        BindFunction(module, sign, "BCryptSignHash");
        BindFunction(module, generate, "BCryptGenerateKeyPair");
        BindFunction(module, finalize, "BCryptFinalizeKeyPair");
        BindFunction(module, exportKey, "BCryptExportKey");
        BindFunction(module, destroyKey, "BCryptDestroyKey");
        if (open && open(&sha256, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) sha256 = nullptr;
        if (open && open(&ecdsa, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) != 0) ecdsa = nullptr;
    }
    bool HasHash() const { return sha256 && createHash && hashData && finishHash && destroyHash; }
    bool HasKeys() const { return ecdsa && importKey && destroyKey; }
};

const Cng& Library() {
    static const Cng cng;
    return cng;
}

// A key blob: the header, then X, Y and (private blobs only) d.
struct KeyHandle {
    BCRYPT_KEY_HANDLE key = nullptr;
    ~KeyHandle() {
        if (key) Library().destroyKey(key);
    }
};

bool Import(const EcPoint& q, const EcScalar* d, KeyHandle* handle) {
    const Cng& cng = Library();
    if (!cng.HasKeys()) return false;
    uint8_t blob[sizeof(BCRYPT_ECCKEY_BLOB) + 96];
    BCRYPT_ECCKEY_BLOB header{};
    header.dwMagic = d ? BCRYPT_ECDSA_PRIVATE_P256_MAGIC : BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    header.cbKey = 32;
    std::memcpy(blob, &header, sizeof header);
    std::memcpy(blob + sizeof header, q.data(), q.size());
    if (d) std::memcpy(blob + sizeof header + 64, d->data(), d->size());
    const ULONG size = static_cast<ULONG>(sizeof header + (d ? 96 : 64));
    return cng.importKey(cng.ecdsa, nullptr, d ? BCRYPT_ECCPRIVATE_BLOB : BCRYPT_ECCPUBLIC_BLOB,
                         &handle->key, blob, size, 0) == 0;
}

}  // namespace

struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = false;
    ~State() {
        if (hash) Library().destroyHash(hash);
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    const Cng& cng = Library();
    state_->ok =
        cng.HasHash() && cng.createHash(cng.sha256, &state_->hash, nullptr, 0, nullptr, 0, 0) == 0;
}

Sha256::~Sha256() = default;

bool Sha256::Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (state_->ok && size > 0) {
        const ULONG piece = static_cast<ULONG>(std::min<size_t>(size, 1u << 30));
        state_->ok = Library().hashData(state_->hash, const_cast<PUCHAR>(bytes), piece, 0) == 0;
        bytes += piece;
        size -= piece;
    }
    return state_->ok;
}

bool Sha256::Finish(Sha256Digest* digest) {
    if (state_->ok)
        state_->ok = Library().finishHash(state_->hash, digest->data(),
                                          static_cast<ULONG>(digest->size()), 0) == 0;
    return state_->ok;
}

bool EcdsaVerify(const EcPoint& key, const Sha256Digest& digest, const EcdsaRawSignature& sig) {
    KeyHandle handle;
    return Library().verify && Import(key, nullptr, &handle) &&
           Library().verify(handle.key, nullptr, const_cast<PUCHAR>(digest.data()),
                            static_cast<ULONG>(digest.size()), const_cast<PUCHAR>(sig.data()),
                            static_cast<ULONG>(sig.size()), 0) == 0;
}

bool EcdsaSign(const EcKeyPair& key, const Sha256Digest& digest, EcdsaRawSignature* sig) {
    KeyHandle handle;
    ULONG written = 0;
    return Library().sign && Import(key.q, &key.d, &handle) &&
           Library().sign(handle.key, nullptr, const_cast<PUCHAR>(digest.data()),
                          static_cast<ULONG>(digest.size()), sig->data(),
                          static_cast<ULONG>(sig->size()), &written, 0) == 0 &&
           written == sig->size();
}

bool EcGenerate(EcKeyPair* key) {
    const Cng& cng = Library();
    KeyHandle handle;
    if (!cng.HasKeys() || !cng.generate || !cng.finalize || !cng.exportKey ||
        cng.generate(cng.ecdsa, &handle.key, 256, 0) != 0 || cng.finalize(handle.key, 0) != 0)
        return false;
    uint8_t blob[sizeof(BCRYPT_ECCKEY_BLOB) + 96];
    ULONG written = 0;
    if (cng.exportKey(handle.key, nullptr, BCRYPT_ECCPRIVATE_BLOB, blob, sizeof blob, &written,
                      0) != 0 ||
        written != sizeof blob)
        return false;
    BCRYPT_ECCKEY_BLOB header;
    std::memcpy(&header, blob, sizeof header);
    if (header.dwMagic != BCRYPT_ECDSA_PRIVATE_P256_MAGIC || header.cbKey != 32) return false;
    std::memcpy(key->q.data(), blob + sizeof header, 64);
    std::memcpy(key->d.data(), blob + sizeof header + 64, 32);
    return true;
}

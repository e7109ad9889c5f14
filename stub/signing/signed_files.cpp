#include "stub/signing/signed_files.h"

#include <iterator>
#include <vector>

#include "stub/signing/key_formats.h"

namespace {

struct RefusalRow {
    Refusal refusal;
    const char* words;
    const LanguageText* heading;
    LanguageText text;
};
constexpr RefusalRow kRefusals[] = {
    {Refusal::kBadSignature,
     "bad signature",
     &kRefusedText,
     {"s41", "The signature does not match the file."}},
    {Refusal::kNoSignature,
     "no signature",
     &kRefusedText,
     {"s42", "The file carries no signature."}},
    {Refusal::kWrongKey,
     "wrong key",
     &kRefusedText,
     {"s43", "The file was signed with another key."}},
    {Refusal::kDigestMismatch,
     "digest mismatch",
     &kRefusedText,
     {"s44", "The file is not the one the signed information file names."}},
    {Refusal::kOlderVersion,
     "older version",
     &kRefusedText,
     {"s45", "The offered version is older than the installed one."}},
    {Refusal::kExpired,
     "expired",
     &kRefusedSignedText,
     {"s47", "The information file has expired: its publisher no longer vouches for it."}},
    {Refusal::kOlderPublication,
     "older publication",
     &kRefusedSignedText,
     {"s48", "The information file is older than one already accepted."}},
    {Refusal::kWrongProduct,
     "wrong product",
     &kRefusedSignedText,
     {"s49", "The information file is meant for another product."}},
    {Refusal::kRetiredKey,
     "retired key",
     &kRefusedText,
     {"s50", "The file was signed with a key that is no longer pinned."}},
    {Refusal::kBadKeySet,
     "bad key set",
     &kRefusedSignedText,
     {"s51", "The keys the information file announces cannot be pinned."}},
    {Refusal::kOlderPackage,
     "older package",
     &kRefusedSignedText,
     {"s52", "The package is older than the one this setup was made for."}},
};

const RefusalRow* RowOf(Refusal refusal) {
    for (const RefusalRow& row : kRefusals)
        if (row.refusal == refusal) return &row;
    return nullptr;
}

constexpr size_t kDigestRead = 1u << 20;

}  // namespace

const char* RefusalWords(Refusal refusal) {
    const RefusalRow* row = RowOf(refusal);
    return row ? row->words : "accepted";
}

std::string RefusalLogLine(std::string_view file, Refusal refusal) {
    return "REFUSED: " + std::string(file) + " - " + RefusalWords(refusal);
}

LanguageText RefusalHeading(Refusal refusal) {
    const RefusalRow* row = RowOf(refusal);
    return row ? *row->heading : kRefusedText;
}

LanguageText RefusalText(Refusal refusal) {
    const RefusalRow* row = RowOf(refusal);
    return row ? row->text : LanguageText{"", ""};
}

std::string RefusalBoxText(const std::string& heading, std::string_view file,
                           const std::string& reason) {
    return heading + std::string(file) + "<p><p>" + reason;
}

std::string PinnedKeyText(const EcPoint& q) {
    return Base64(PublicKeyDer(q));
}

bool ParsePinnedKey(std::string_view text, EcPoint* q) {
    std::string der;
    return FromBase64(text, &der) && ParsePublicKeyDer(der, q);
}

Refusal CheckSignature(const EcPoint& pinned, const Sha256Digest& digest,
                       const std::string* signature, std::string_view signerKey) {
    if (!signature || signature->empty()) return Refusal::kNoSignature;
    EcdsaRawSignature raw{};
    if (ParseSignatureDer(*signature, &raw) && EcdsaVerify(pinned, digest, raw))
        return Refusal::kNone;
    EcPoint named{};
    if (!signerKey.empty() && ParsePinnedKey(signerKey, &named) && named != pinned)
        return Refusal::kWrongKey;
    return Refusal::kBadSignature;
}

Refusal CheckDigest(std::string_view expectedHex, const Sha256Digest& actual) {
    Sha256Digest expected{};
    return ParseHexDigest(expectedHex, &expected) && expected == actual ? Refusal::kNone
                                                                        : Refusal::kDigestMismatch;
}

bool DigestOf(FileReader& file, Sha256Digest* digest) {
    Sha256 hash;
    std::vector<char> buffer(kDigestRead);
    const uint64_t size = file.Size();
    for (uint64_t at = 0; at < size;) {
        const size_t n = file.ReadAt(at, buffer.data(), buffer.size());
        if (n == 0 || !hash.Add(buffer.data(), n)) return false;
        at += n;
    }
    return hash.Finish(digest);
}

bool DigestOf(std::string_view bytes, Sha256Digest* digest) {
    Sha256 hash;
    return hash.Add(bytes.data(), bytes.size()) && hash.Finish(digest);
}

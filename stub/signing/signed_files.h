// What a pinned publisher key demands of a downloaded file: a detached signature that holds, or a
// digest that matches, and the words and texts of a refusal.
#pragma once

#include <string>
#include <string_view>

#include "stub/package/file_reader.h"
#include "stub/signing/crypto.h"

enum class Refusal {
    kNone,
    kBadSignature,
    kNoSignature,
    kWrongKey,
    kDigestMismatch,
    kOlderVersion
};

// The reason as the agent log names it: "bad signature", "no signature", ...
const char* RefusalWords(Refusal refusal);
// The agent log line of a refused file.
std::string RefusalLogLine(std::string_view file, Refusal refusal);

// A box text and its language key.
struct LanguageText {
    const char* key;
    const char* fallback;
};
// The box: the heading text, the file, then the reason's own text.
inline constexpr LanguageText kRefusedText{
    "s40",
    "<b>UPDATE REFUSED</b><p><p>This file is not the one its publisher signed; it was "
    "deleted and nothing was installed:<p><p>"};
LanguageText RefusalText(Refusal refusal);
// Joins the looked-up heading and reason around the file name.
std::string RefusalBoxText(const std::string& heading, std::string_view file,
                           const std::string& reason);

// The detached signature of a file sits beside it under the file's name + ".sig".
inline constexpr char kSignatureSuffix[] = ".sig";
// A signature file holds at most a DER signature; anything larger is not read whole.
inline constexpr size_t kMaxSignatureBytes = 128;

// A pinned key as the package parameters carry it: the base64 of its SubjectPublicKeyInfo. Empty
// text pins nothing.
std::string PinnedKeyText(const EcPoint& q);
bool ParsePinnedKey(std::string_view text, EcPoint* q);

// The verdict on a detached signature over a file whose digest is `digest`. `signature` null: no
// signature was found. `signerKey`: the key the file itself names as its publisher's (a package's
// own pinned key), which only words a failure: a file that names another key was signed with it.
Refusal CheckSignature(const EcPoint& pinned, const Sha256Digest& digest,
                       const std::string* signature, std::string_view signerKey);
// The verdict on a digest named in a signed file (hex, either case).
Refusal CheckDigest(std::string_view expectedHex, const Sha256Digest& actual);

// Whether a web stub pins anything of its package (a key or a digest) that a fetch must meet.
inline bool PinsWebPackage(std::string_view pinnedKey, std::string_view pinnedDigest) {
    return !pinnedKey.empty() || !pinnedDigest.empty();
}
// A web stub's verdict on a fetched package: a pinned digest must match it and, with a pinned key,
// its detached signature must hold. `packageKey` is the package's own pinned web key. Nothing
// pinned: accepted.
Refusal CheckWebPackage(std::string_view pinnedKey, std::string_view pinnedDigest,
                        const Sha256Digest& digest, const std::string* signature,
                        std::string_view packageKey);

// SHA-256 of a whole file in 1 MiB reads; false when it cannot be read to its end.
bool DigestOf(FileReader& file, Sha256Digest* digest);
bool DigestOf(std::string_view bytes, Sha256Digest* digest);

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
    kOlderVersion,
    kExpired,
    kOlderPublication,
    kWrongProduct,
    kRetiredKey,
    kBadKeySet,
    kOlderPackage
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
// The box: the heading text, the file, then the reason's own text. A file that is not the
// publisher's has one heading, a file the publisher signed but that may not be used here another.
inline constexpr LanguageText kRefusedText{
    "s40",
    "<b>UPDATE REFUSED</b><p><p>This file is not the one its publisher signed; it was "
    "deleted and nothing was installed:<p><p>"};
inline constexpr LanguageText kRefusedSignedText{
    "s46",
    "<b>UPDATE REFUSED</b><p><p>This file was signed by its publisher but may not be used "
    "here; it was deleted and nothing was installed:<p><p>"};
LanguageText RefusalHeading(Refusal refusal);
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

// SHA-256 of a whole file in 1 MiB reads; false when it cannot be read to its end.
bool DigestOf(FileReader& file, Sha256Digest* digest);
bool DigestOf(std::string_view bytes, Sha256Digest* digest);

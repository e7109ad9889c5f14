#include "stub/channel/key_set.h"

#include <algorithm>

namespace {

std::string Count(size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

bool ParseKeyList(std::string_view text, std::vector<EcPoint>* keys) {
    std::vector<EcPoint> parsed;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        EcPoint key{};
        if (parsed.size() == kMaxPinnedKeys || !ParsePinnedKey(text.substr(0, comma), &key) ||
            Holds(parsed, key))
            return false;
        parsed.push_back(key);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        // A trailing comma names no key.
        if (text.empty()) return false;
    }
    if (parsed.empty()) return false;
    *keys = std::move(parsed);
    return true;
}

std::string KeyListText(const std::vector<EcPoint>& keys) {
    std::string text;
    for (const EcPoint& key : keys) text += (text.empty() ? "" : ",") + PinnedKeyText(key);
    return text;
}

bool Holds(const std::vector<EcPoint>& keys, const EcPoint& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

Refusal CheckSignatureByKeys(const std::vector<EcPoint>& pinned,
                             const std::vector<EcPoint>& retired, const Sha256Digest& digest,
                             const std::string* signature) {
    Refusal verdict = Refusal::kNoSignature;
    for (const EcPoint& key : pinned) {
        verdict = CheckSignature(key, digest, signature, {});
        if (verdict != Refusal::kBadSignature) return verdict;
    }
    if (pinned.empty())
        verdict = signature && !signature->empty() ? Refusal::kBadSignature : Refusal::kNoSignature;
    // Named only to say why: a retired key's signature is refused like any other.
    for (const EcPoint& key : retired)
        if (verdict == Refusal::kBadSignature &&
            CheckSignature(key, digest, signature, {}) == Refusal::kNone)
            return Refusal::kRetiredKey;
    return verdict;
}

Rotation ApplyAnnouncement(const KeySet& current, const std::vector<EcPoint>& retired,
                           uint32_t announcedSet, std::string_view announcedKeys) {
    Rotation rotation;
    rotation.pinned = current;
    rotation.retired = retired;
    if (announcedSet <= current.version) return rotation;
    std::vector<EcPoint> keys;
    if (!ParseKeyList(announcedKeys, &keys)) {
        rotation.refusal = Refusal::kBadKeySet;
        return rotation;
    }
    rotation.rotated = true;
    rotation.pinned = {announcedSet, keys};
    std::vector<EcPoint> left;
    for (const EcPoint& key : retired)
        if (!Holds(keys, key)) left.push_back(key);
    for (const EcPoint& key : current.keys)
        if (!Holds(keys, key) && !Holds(left, key)) left.push_back(key);
    if (left.size() > kMaxRetiredKeys) left.erase(left.begin(), left.end() - kMaxRetiredKeys);
    rotation.retired = std::move(left);
    return rotation;
}

std::string RotationLogLine(const KeySet& before, const Rotation& rotation) {
    const size_t retiredNow = static_cast<size_t>(
        std::count_if(before.keys.begin(), before.keys.end(),
                      [&](const EcPoint& key) { return !Holds(rotation.pinned.keys, key); }));
    return "Pinned key set " + std::to_string(rotation.pinned.version) + " (" +
           Count(rotation.pinned.keys.size(), "key") + ") in place of set " +
           std::to_string(before.version) + " (" + Count(retiredNow, "key") + " retired)";
}

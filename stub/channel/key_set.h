// The publisher keys an installation pins: more than one (a spare kept offline), numbered as a
// set, so that a signed information file can move the installation to the next set and the keys it
// leaves behind are refused from then on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stub/signing/signed_files.h"

// Bounds on what a package, an announcement and the state may hold.
inline constexpr size_t kMaxPinnedKeys = 8;
inline constexpr size_t kMaxRetiredKeys = 8;

struct KeySet {
    uint32_t version = 0;
    std::vector<EcPoint> keys;
};

// Pinned key texts (base64 of the SubjectPublicKeyInfo) separated by ','; false when one is not a
// key, a key repeats, or there are none or more than kMaxPinnedKeys.
bool ParseKeyList(std::string_view text, std::vector<EcPoint>* keys);
std::string KeyListText(const std::vector<EcPoint>& keys);
bool Holds(const std::vector<EcPoint>& keys, const EcPoint& key);

// The verdict on a detached signature over `digest` by any pinned key. A signature that holds
// only for a retired key is kRetiredKey.
Refusal CheckSignatureByKeys(const std::vector<EcPoint>& pinned,
                             const std::vector<EcPoint>& retired, const Sha256Digest& digest,
                             const std::string* signature);

// What a verified information file's announcement does to the pinned set: nothing when it names no
// set or one not higher than the current; otherwise the announced keys are pinned (kBadKeySet when
// they cannot be) and the keys they leave out join the retired ones (the newest kMaxRetiredKeys).
struct Rotation {
    Refusal refusal = Refusal::kNone;
    bool rotated = false;
    KeySet pinned;
    std::vector<EcPoint> retired;
};
Rotation ApplyAnnouncement(const KeySet& current, const std::vector<EcPoint>& retired,
                           uint32_t announcedSet, std::string_view announcedKeys);
// The agent log's line for a rotation: "Pinned key set 3 (2 keys) in place of set 2 (1 key
// retired)".
std::string RotationLogLine(const KeySet& before, const Rotation& rotation);

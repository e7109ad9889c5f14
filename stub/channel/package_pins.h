// What a package pins for its update channel and its web install, in named items of its
// parameter lists ("Name=value" after the positional items, which stubs built before them never
// read), and the web stub's verdict on the package it fetched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stub/channel/publication.h"
#include "stub/package/tg_file_info.h"

inline constexpr char kSpareKeysItem[] = "SpareKeys";
inline constexpr char kProductItem[] = "Product";
inline constexpr char kKeySetItem[] = "KeySet";
inline constexpr char kMinimumBuildStampItem[] = "MinimumBuildStamp";

// The agent's pins: the publisher key and its spares as key set "KeySet" (1 when not named), and
// the product. A pinned text that is not a key pins nothing that verifies: every file is refused.
PackagePins AgentPinsOf(const TGFileInfo& own);

struct WebPins {
    bool keyPinned = false;
    std::vector<EcPoint> keys;  // empty when a pinned text is not a key
    std::string digest;         // hex; empty: none pinned
    bool hasMinimumStamp = false;
    uint64_t minimumStamp = 0;  // the package's build stamp may not be lower
};
WebPins WebPinsOf(const TGFileInfo& stub);
bool Pins(const WebPins& pins);

// A web stub's verdict on a fetched package: a pinned digest must match it, with pinned keys its
// detached signature must hold for one of them, and with a minimum build stamp the package may
// not be older than the one the stub was made for. `package` is the fetched package's own view.
Refusal CheckWebPackage(const WebPins& pins, const Sha256Digest& digest,
                        const std::string* signature, const TGFileInfo& package);

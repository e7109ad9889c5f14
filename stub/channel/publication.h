// The verdict of a pinned agent on a downloaded information file, before any of its values is used:
// signed by a pinned key, meant for this product, fresh, and with an announcement that can be
// pinned. An accepted file raises the highest serial and may move the installation to the key set
// it announces; the caller keeps the new state and writes the agent log's lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stub/channel/channel_state.h"

// What the agent's own package pins.
struct PackagePins {
    KeySet keys;  // the publisher key and its spares, as key set `version`
    std::string product;
};

struct Publication {
    std::string_view info;         // the file as it was fetched
    const std::string* signature;  // its detached signature; null: none found
    PackagePins pins;
    ChannelState state;
    int64_t nowUtc = 0;
};

struct PublicationVerdict {
    Refusal refusal = Refusal::kNone;
    ChannelState state;  // the state to keep after this file
    bool stateChanged = false;
    std::vector<std::string> log;
};

PublicationVerdict JudgePublication(const Publication& publication);

// What an installation keeps of its update channel between runs, in a small text file of its own
// beside the agent: its rollout identifier (drawn once), the highest serial it has accepted, the
// key set it was moved to and the keys it retired. The file ends with the SHA-256 of everything
// before it, so that a damaged file is told from a good one; it is written whole, never edited.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stub/channel/key_set.h"

// The state file beside the agent: the information file's name with ".channel" for its extension.
std::string ChannelStateName(std::string_view infoFileName);
// More than a state holds at most; a longer file is damaged.
inline constexpr size_t kMaxChannelStateBytes = 4096;

struct ChannelState {
    uint64_t installation = 0;
    uint64_t highestSerial = 0;
    // Version 0: the installation was never moved; the package's own pins hold.
    KeySet keys;
    std::vector<EcPoint> retired;
};

std::string ChannelStateText(const ChannelState& state);

enum class StateFound { kGood, kMissing, kDamaged };
// `exists`: whether the file was there to read.
StateFound ParseChannelState(bool exists, std::string_view text, ChannelState* state);

// The state a run starts from. A missing or damaged state starts again from the package's pins
// with `newInstallation` as its identifier, and is written at once; `log` then says so.
struct ChannelStart {
    ChannelState state;
    bool write = false;
    std::string log;
};
ChannelStart StartChannelState(StateFound found, const ChannelState& read,
                               uint64_t newInstallation);

// The keys that hold: the state's set when it is at least as new as the package's, else the
// package's (an installed update that pins a newer set).
const KeySet& PinnedKeys(const ChannelState& state, const KeySet& packageKeys);

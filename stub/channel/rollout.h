// A release spread over days, in section [Rollout] of the information file: every installation
// falls into the phase its identifier (drawn once, kept in its state) selects, and phase n is
// offered the release from day n of the rollout on, so that each day a fixed share more of the
// installations is offered it. A critical release skips the phases; a halted one is offered to
// nobody. Agents built before read none of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kRolloutSection[] = "Rollout";
inline constexpr char kRolloutStartKey[] = "Start";
inline constexpr char kRolloutDaysKey[] = "Days";
inline constexpr char kCriticalKey[] = "Critical";
inline constexpr char kHaltedKey[] = "Halted";
// Longer rollouts are taken as this many days.
inline constexpr uint32_t kMaxRolloutDays = 365;

struct RolloutKeys {
    uint32_t days = 0;  // 0: no phases
    bool startValid = false;
    int64_t start = 0;  // UTC seconds
    bool critical = false;
    bool halted = false;
};
RolloutKeys ReadRolloutKeys(std::string_view infoText);

// 0 .. days-1, from the identifier's upper half: equal shares of identifiers fall into each phase.
uint32_t RolloutPhase(uint64_t installation, uint32_t days);

enum class Offer { kOffered, kNotYet, kHalted };
struct RolloutVerdict {
    Offer offer = Offer::kOffered;
    uint32_t phase = 0;
    uint32_t days = 0;
    bool scheduled = false;  // the rollout has a valid start
    int64_t from = 0;        // when this installation's phase opens (UTC seconds)
};
// `interactive`: the user asked for the check, which is answered at once unless halted. A rollout
// without a valid start has not begun for any phase.
RolloutVerdict JudgeRollout(const RolloutKeys& rollout, uint64_t installation, int64_t nowUtc,
                            bool interactive);
// The agent log's line for a release that is not offered: "Rollout: phase 3 of 7, offered from
// 2026-12-04T00:00:00Z", "... not begun: no valid start" or "Rollout halted: the release is offered
// to nobody".
std::string RolloutLogLine(const RolloutVerdict& verdict);

// Agents that start together would all probe in the same second: an installation waits this many
// seconds, after it starts, before its first probe (the identifier's lower half spread over the
// probe interval, at most an hour). Requested checks never wait.
inline constexpr int64_t kMaxPollSpreadSeconds = 3600;
int64_t PollSpread(uint64_t installation, int64_t probeInterval);

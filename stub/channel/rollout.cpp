#include "stub/channel/rollout.h"

#include <algorithm>

#include "common/whole_number.h"
#include "stub/channel/profile_text.h"
#include "stub/channel/utc_time.h"

namespace {

constexpr int64_t kDay = 86400;

// The identifier's half as a share of [0, 1), scaled to `span`.
uint64_t Scaled(uint32_t half, uint64_t span) {
    return (uint64_t{half} * span) >> 32;
}

}  // namespace

RolloutKeys ReadRolloutKeys(std::string_view infoText) {
    RolloutKeys rollout;
    const auto value = [&](const char* key) {
        return ProfileValue(infoText, kRolloutSection, key).value_or("");
    };
    uint32_t parsed = 0;
    if (ParseWholeNumber(value(kRolloutDaysKey), &parsed))
        rollout.days = std::min(parsed, kMaxRolloutDays);
    rollout.startValid = ParseUtcTime(value(kRolloutStartKey), &rollout.start);
    rollout.critical = value(kCriticalKey) == "1";
    rollout.halted = value(kHaltedKey) == "1";
    return rollout;
}

uint32_t RolloutPhase(uint64_t installation, uint32_t days) {
    return static_cast<uint32_t>(Scaled(static_cast<uint32_t>(installation >> 32), days));
}

RolloutVerdict JudgeRollout(const RolloutKeys& rollout, uint64_t installation, int64_t nowUtc,
                            bool interactive) {
    RolloutVerdict verdict;
    verdict.days = rollout.days;
    if (rollout.halted) {
        verdict.offer = Offer::kHalted;
        return verdict;
    }
    if (rollout.critical || interactive || rollout.days == 0) return verdict;
    verdict.phase = RolloutPhase(installation, rollout.days);
    verdict.scheduled = rollout.startValid;
    verdict.from = rollout.start + int64_t{verdict.phase} * kDay;
    verdict.offer = verdict.scheduled && nowUtc >= verdict.from ? Offer::kOffered : Offer::kNotYet;
    return verdict;
}

std::string RolloutLogLine(const RolloutVerdict& verdict) {
    if (verdict.offer == Offer::kHalted) return "Rollout halted: the release is offered to nobody";
    return "Rollout: phase " + std::to_string(verdict.phase + 1) + " of " +
           std::to_string(verdict.days) +
           (verdict.scheduled ? ", offered from " + UtcTimeText(verdict.from)
                              : std::string(", not begun: no valid start"));
}

int64_t PollSpread(uint64_t installation, int64_t probeInterval) {
    if (probeInterval <= 0) return 0;
    const int64_t window = std::min(probeInterval, kMaxPollSpreadSeconds);
    return static_cast<int64_t>(
        Scaled(static_cast<uint32_t>(installation), static_cast<uint64_t>(window)));
}

#include "stub/channel/rollout.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "stub/channel/channel_state.h"
#include "stub/channel/utc_time.h"

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kStart = 1796947200;  // 2026-12-11T00:00:00Z

RolloutKeys Phased(uint32_t days) {
    RolloutKeys rollout;
    rollout.days = days;
    rollout.startValid = true;
    rollout.start = kStart;
    return rollout;
}

// Installations that each draw their identifier once and keep it in their state file.
std::vector<std::string> Installations(size_t count) {
    std::mt19937_64 draw(21);
    std::vector<std::string> states;
    for (size_t i = 0; i < count; ++i)
        states.push_back(
            ChannelStateText(StartChannelState(StateFound::kMissing, {}, draw()).state));
    return states;
}

uint64_t IdentifierOf(const std::string& stateFile) {
    ChannelState state;
    EXPECT_EQ(ParseChannelState(true, stateFile, &state), StateFound::kGood);
    return state.installation;
}

}  // namespace

// 10,000 installations over a week's rollout against a clock that moves four hours at a time:
// each day a seventh more of them is offered the release, within 2 percentage points, and none
// falls back; each restarts every day, reads its identifier from its state and keeps its phase.
TEST(Rollout, AFixedShareMoreIsOfferedEachDay) {
    const uint32_t days = 7;
    const RolloutKeys rollout = Phased(days);
    const std::vector<std::string> states = Installations(10000);
    std::vector<uint32_t> phases;
    for (const std::string& state : states)
        phases.push_back(RolloutPhase(IdentifierOf(state), days));
    std::vector<bool> offered(states.size(), false);
    for (int64_t day = -1; day <= int64_t{days} + 1; ++day) {
        std::vector<uint64_t> identifiers;
        for (const std::string& state : states) identifiers.push_back(IdentifierOf(state));
        for (int64_t now = kStart + day * kDay; now < kStart + (day + 1) * kDay; now += 4 * 3600) {
            size_t count = 0;
            for (size_t i = 0; i < states.size(); ++i) {
                const RolloutVerdict verdict = JudgeRollout(rollout, identifiers[i], now, false);
                ASSERT_EQ(verdict.phase, phases[i]);
                const bool isOffered = verdict.offer == Offer::kOffered;
                ASSERT_TRUE(isOffered || !offered[i]) << "installation " << i << " fell back";
                offered[i] = isOffered;
                count += isOffered;
            }
            const double expected = day < 0 ? 0.0 : std::min(1.0, (day + 1) / double(days));
            EXPECT_NEAR(count / double(states.size()), expected, 0.02)
                << "day " << day << " at " << UtcTimeText(now);
            if (day < 0) {
                EXPECT_EQ(count, 0u);
            }
            if (day >= int64_t{days} - 1) {
                EXPECT_EQ(count, states.size());
            }
        }
    }
}

TEST(Rollout, CriticalSkipsThePhasesAndHaltedOffersToNobody) {
    const std::vector<std::string> states = Installations(1000);
    const struct {
        const char* what;
        RolloutKeys rollout;
        int64_t now;
        bool interactive;
        size_t offered;
    } cases[] = {
        {"critical, before the start",
         [] {
             auto r = Phased(14);
             r.critical = true;
             return r;
         }(),
         kStart - kDay, false, 1000},
        {"halted",
         [] {
             auto r = Phased(7);
             r.halted = true;
             return r;
         }(),
         kStart + 30 * kDay, false, 0},
        {"halted and critical",
         [] {
             auto r = Phased(7);
             r.halted = r.critical = true;
             return r;
         }(),
         kStart + kDay, false, 0},
        {"halted, asked by the user",
         [] {
             auto r = Phased(7);
             r.halted = true;
             return r;
         }(),
         kStart, true, 0},
        {"halted without phases",
         [] {
             RolloutKeys r;
             r.halted = true;
             return r;
         }(),
         kStart, false, 0},
        {"asked by the user on the first day", Phased(7), kStart, true, 1000},
        {"no rollout", RolloutKeys{}, 0, false, 1000},
        {"no valid start",
         [] {
             auto r = Phased(7);
             r.startValid = false;
             return r;
         }(),
         kStart + 30 * kDay, false, 0},
        {"one day, from its start", Phased(1), kStart, false, 1000},
        {"one day, before its start", Phased(1), kStart - 1, false, 0},
    };
    for (const auto& c : cases) {
        size_t offered = 0;
        for (const std::string& state : states)
            offered += JudgeRollout(c.rollout, IdentifierOf(state), c.now, c.interactive).offer ==
                       Offer::kOffered;
        EXPECT_EQ(offered, c.offered) << c.what;
    }
}

TEST(Rollout, TheKeysAndTheLogLines) {
    RolloutKeys r = ReadRolloutKeys(
        "[NewSetup]\r\nVersionNew=3\r\n[Rollout]\r\nStart=2026-12-11T00:00:00Z\r\nDays=7\r\n"
        "Critical=1\r\nHalted=0\r\n");
    EXPECT_EQ(r.days, 7u);
    EXPECT_TRUE(r.startValid);
    EXPECT_EQ(r.start, kStart);
    EXPECT_TRUE(r.critical);
    EXPECT_FALSE(r.halted);
    r = ReadRolloutKeys("[Rollout]\r\nDays=100000\r\nHalted=true\r\nCritical=01\r\n");
    EXPECT_EQ(r.days, kMaxRolloutDays);
    EXPECT_FALSE(r.startValid);
    // Booleans are true only for "1", as everywhere in these files.
    EXPECT_FALSE(r.halted);
    EXPECT_FALSE(r.critical);
    r = ReadRolloutKeys("[Rollout]\r\nDays=-3\r\n");
    EXPECT_EQ(r.days, 0u);

    // The first and last identifiers fall into the first and last phases.
    EXPECT_EQ(RolloutPhase(0, 7), 0u);
    EXPECT_EQ(RolloutPhase(UINT64_MAX, 7), 6u);
    EXPECT_EQ(RolloutPhase(uint64_t{0x80000000} << 32, 2), 1u);

    const RolloutVerdict waiting = JudgeRollout(Phased(7), UINT64_MAX, kStart + kDay, false);
    EXPECT_EQ(waiting.offer, Offer::kNotYet);
    EXPECT_EQ(RolloutLogLine(waiting), "Rollout: phase 7 of 7, offered from 2026-12-17T00:00:00Z");
    RolloutKeys unscheduled = Phased(7);
    unscheduled.startValid = false;
    EXPECT_EQ(RolloutLogLine(JudgeRollout(unscheduled, 0, kStart, false)),
              "Rollout: phase 1 of 7, not begun: no valid start");
    RolloutKeys halted = Phased(7);
    halted.halted = true;
    EXPECT_EQ(RolloutLogLine(JudgeRollout(halted, 0, kStart, false)),
              "Rollout halted: the release is offered to nobody");
}

// Agents started together spread their first probes evenly over the probe interval, an hour at
// most; agents that probe only when asked never wait.
TEST(Rollout, PollTimesAreSpread) {
    const std::vector<std::string> states = Installations(10000);
    for (const int64_t interval : {int64_t{86400}, int64_t{600}}) {
        const int64_t window = std::min<int64_t>(interval, kMaxPollSpreadSeconds);
        std::vector<size_t> buckets(10, 0);
        for (const std::string& state : states) {
            const int64_t spread = PollSpread(IdentifierOf(state), interval);
            ASSERT_GE(spread, 0);
            ASSERT_LT(spread, window);
            ++buckets[static_cast<size_t>(spread * 10 / window)];
        }
        for (size_t bucket : buckets) EXPECT_NEAR(bucket, 1000.0, 100.0) << interval;
    }
    EXPECT_EQ(PollSpread(UINT64_MAX, 0), 0);
    EXPECT_EQ(PollSpread(UINT64_MAX, -1), 0);
}

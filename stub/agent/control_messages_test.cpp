// The X_ agent's control protocol through the scripted host: the peer registration and what the
// peer hears, the stop code, and every command code of wm_AgentMsg against the agent's files and
// variables.
#include "stub/agent/control_messages.h"

#include <gtest/gtest.h>

#include "stub/agent/cycle_test_support.h"

namespace {

constexpr WindowId kPeer = 1234;

struct ControlFixture : CycleFixture {
    ControlFixture() {
        vars.peerWindow = 0;
        vars.peerMessage = 0;
        host.original["OriginalSetup/VersionOriginal"] = "120";
        host.original["OriginalSetup/ProbeSecondsInterval"] = "-1";
        host.original["OriginalSetup/ReAskSecondsInterval"] = "600";
        host.original["OriginalSetup/ProbeSecondsLast"] = "4006170000";
        host.original["OriginalSetup/ReAskSecondsLast"] = "17";
        host.info["NewSetup/VersionNew"] = "121";
    }
    int64_t Command(unsigned code, intptr_t argument = 0) {
        return AgentControlMessage(cycle, kWmAgentMsg, code, argument);
    }
};

TEST(ControlMessages, LocalMessageRegistersThePeerWhichHearsTheWindowAndTheCommandMessage) {
    ControlFixture f;
    AgentWindowCreated(f.cycle, ScriptedAgentHost::kAgentWindow);
    EXPECT_EQ(0, AgentControlMessage(f.cycle, kWmLocalMsg, kPeer, 1025));
    EXPECT_EQ(Lines({"post 1234 1025 50 500", "post 1234 1025 51 1125"}), f.host.Only(""));
    // The loop's end is told to the registered peer.
    AgentLoopEnded(f.cycle);
    EXPECT_EQ("post 1234 1025 43 0", f.host.events.back());
}

TEST(ControlMessages, NothingIsPostedBeforeAPeerRegisters) {
    ControlFixture f;
    AgentLoopEnded(f.cycle);
    f.cycle.NotifyPeer(PeerCode::kInstall, PeerPhase::kStart);
    EXPECT_TRUE(f.host.events.empty());
}

TEST(ControlMessages, ShutDownStoresTheStopCode) {
    ControlFixture f;
    EXPECT_EQ(0, AgentControlMessage(f.cycle, kWmShutDown, 3, 0));
    EXPECT_EQ(3, f.vars.stopCode);
    EXPECT_EQ(0, f.Command(30, 0));
    EXPECT_EQ(0, f.vars.stopCode);
}

TEST(ControlMessages, GettersAnswerFromTheFilesAndTheCycle) {
    ControlFixture f;
    f.vars.cycleState = CycleState::kInstalling;
    const struct {
        unsigned code;
        int64_t value;
    } cases[] = {{4, 120}, {5, 121}, {7, 3}, {8, -1}, {9, 600}, {10, 4006170000}, {11, 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.value, f.Command(c.code));
    }
    EXPECT_TRUE(f.host.Only("write").empty());
}

TEST(ControlMessages, SettersWriteTheOriginalFileWithReadableTimes) {
    ControlFixture f;
    EXPECT_EQ(0, f.Command(12, 3600));
    EXPECT_EQ(0, f.Command(13, 60));
    EXPECT_EQ(0, f.Command(14, 4006170309));
    EXPECT_EQ(0, f.Command(15, 4006170310));
    EXPECT_EQ(Lines({"original OriginalSetup/ProbeSecondsInterval=3600",
                     "original OriginalSetup/ReAskSecondsInterval=60",
                     "original OriginalSetup/ProbeSecondsLast=4006170309",
                     "original OriginalSetup/__ProbeSecondsLast=11-DEC-2026 17:05:09",
                     "original OriginalSetup/ReAskSecondsLast=4006170310",
                     "original OriginalSetup/__ReAskSecondsLast=11-DEC-2026 17:05:10"}),
              f.host.Only("write "));
    EXPECT_EQ(3600, f.Command(8));
}

TEST(ControlMessages, TransientSettingsAndRequests) {
    ControlFixture f;
    for (unsigned code = 20; code <= 25; ++code) f.Command(code, code % 2);
    const uint8_t expected[kTransientCount] = {0, 1, 0, 1, 0, 1, 255, 255};
    for (int i = 0; i < kTransientCount; ++i) EXPECT_EQ(expected[i], f.vars.transient[i]) << i;

    f.Command(31, 1);
    EXPECT_TRUE(f.vars.cycleRequested);
    EXPECT_EQ(1, f.vars.tickCounter);
    EXPECT_EQ(CycleMode::kTimed, f.vars.cycleMode);
    f.vars.tickCounter = 5;
    f.Command(31, 2);
    EXPECT_EQ(5, f.vars.tickCounter);
    EXPECT_EQ(CycleMode::kInteractiveRequested, f.vars.cycleMode);

    f.Command(32);
    EXPECT_TRUE(f.vars.infoOnlyRequested);
}

TEST(ControlMessages, UnknownCodesAnswerZeroAndChangeNothing) {
    for (const unsigned code : {0u, 6u, 16u, 19u, 26u, 33u}) {
        SCOPED_TRACE(code);
        ControlFixture f;
        const CycleVariables before = f.vars;
        EXPECT_EQ(0, f.Command(code, 7));
        EXPECT_TRUE(f.host.events.empty());
        EXPECT_EQ(before.stopCode, f.vars.stopCode);
        EXPECT_EQ(before.tickCounter, f.vars.tickCounter);
        EXPECT_FALSE(f.vars.cycleRequested || f.vars.infoOnlyRequested);
        for (int i = 0; i < kTransientCount; ++i) EXPECT_EQ(255, f.vars.transient[i]);
    }
    ControlFixture f;
    EXPECT_EQ(0, AgentControlMessage(f.cycle, 1126, 31, 1));
    EXPECT_FALSE(f.vars.cycleRequested);
}

}  // namespace

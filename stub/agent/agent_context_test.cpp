// What every sequence of the agent relies on: the agent log's lines and when they are written,
// the test-mode switch with its 30-second reading, and the paths and role the agent takes from
// what it knows of itself.
#include "stub/agent/agent_context.h"

#include <gtest/gtest.h>

#include "stub/agent/cycle_test_support.h"

namespace {

AgentIdentity Named(const std::string& exePath, bool agentMode = true) {
    AgentIdentity self = ScriptedIdentity();
    self.exePath = exePath;
    self.agentMode = agentMode;
    return self;
}

TEST(AgentContext, LogLinesCarryTimeThreadAndTheXAgentsPrefix) {
    CycleFixture x;
    x.host.now = {2026, 3, 4, 5, 6, 7};
    x.cycle.Log("=== START === here");
    EXPECT_EQ("04/03/26 05:06:07     9 X === START === here\r\n", x.host.log);

    // The plain agent writes into the X_ agent's log, with a prefix of blanks.
    CycleFixture plain(Named("C:\\Agent\\Agent.exe"));
    plain.host.now = x.host.now;
    plain.cycle.Log("CreateAndRun_X_Exe() --- Start");
    EXPECT_EQ("04/03/26 05:06:07     9   CreateAndRun_X_Exe() --- Start\r\n", plain.host.log);
}

TEST(AgentContext, LogIsWrittenOnlyInAgentModeWithTheLogFlag) {
    AgentIdentity quiet = ScriptedIdentity();
    quiet.agentLog = false;
    for (const AgentIdentity& self : {quiet, Named("C:\\Agent\\X_Agent.exe", false)}) {
        CycleFixture f(self);
        f.cycle.Log("line");
        EXPECT_TRUE(f.host.log.empty());
        EXPECT_TRUE(f.host.events.empty());
    }
}

TEST(AgentContext, RolesPathsAndTheXAgentsWindowClassComeFromTheNames) {
    const struct {
        const char* exePath;
        bool agentMode;
        AgentRole role;
    } cases[] = {
        {"C:\\Agent\\Agent.exe", true, AgentRole::kPlain},
        {"C:\\Agent\\agent.EXE", true, AgentRole::kPlain},
        {"C:\\Agent\\X_Agent.exe", true, AgentRole::kX},
        {"C:\\Agent\\setup.exe", true, AgentRole::kNone},
        {"C:\\Agent\\Agent.exe", false, AgentRole::kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exePath);
        EXPECT_EQ(c.role, RoleOf(Named(c.exePath, c.agentMode)));
    }
    const AgentIdentity self = Named("C:\\Agent\\Agent.exe");
    EXPECT_EQ("C:\\Agent\\X_Agent.exe", XAgentPath(self));
    EXPECT_EQ(".AutoUpdate.X_Agent", XAgentWindowClass(self));
    EXPECT_EQ("C:\\Agent\\X_Agent.log", AgentLogPath(self));
    EXPECT_EQ("C:\\Agent\\Product.original", OriginalFilePath(self));
    EXPECT_EQ("C:\\Agent\\Product.info", InfoFilePath(self));
}

TEST(AgentContext, TestModeIsOnOnlyForTodaysDate) {
    const struct {
        const char* name;
        const char* mode;
        const char* date;  // null: today
        bool on;
    } cases[] = {
        {"today", "1", nullptr, true},
        {"yesterday", "1", "11-DEC-2026", false},
        {"switched off", "0", nullptr, false},
        {"date in lower case", "1", "12-dec-2026", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CycleFixture f;
        f.host.SetTestMode(true, "E:\\test", c.date ? c.date : "");
        f.host.registry["TestMode"] = c.mode;
        f.cycle.ReadTestMode(false);
        EXPECT_EQ(c.on, f.vars.testMode);
        // The source is read whether or not test mode is on.
        EXPECT_EQ("E:\\test", f.vars.testSource);
    }
}

TEST(AgentContext, TestModeIsReadAgainAfterThirtySecondsOrWhenForced) {
    CycleFixture f;
    f.host.SetTestMode(true, "E:\\test");
    const auto reads = [&] { return f.host.registryReads / 3; };
    f.cycle.ReadTestMode(false);
    EXPECT_EQ(1, reads());
    f.host.registry["TestMode"] = "0";
    f.host.now.second = 29;
    f.cycle.ReadTestMode(false);
    EXPECT_EQ(1, reads());
    EXPECT_TRUE(f.vars.testMode) << "still the first reading";
    f.cycle.ReadTestMode(true);
    EXPECT_EQ(2, reads());
    EXPECT_FALSE(f.vars.testMode);
    f.host.now.second = 58;
    f.cycle.ReadTestMode(false);
    EXPECT_EQ(2, reads());
    f.host.now.second = 59;
    f.cycle.ReadTestMode(false);
    EXPECT_EQ(3, reads());
    // A clock set back does not hold the old reading until the time comes round again.
    f.host.now.hour = 9;
    f.cycle.ReadTestMode(false);
    EXPECT_EQ(4, reads());
}

}  // namespace

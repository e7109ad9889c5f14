// The plain agent's start-up and the X_ agent's, through the scripted host: the X_ copy made and
// started with the options passed on, the wait for its window, the requests forwarded to it, and
// what the X_ agent takes from its command line.
#include "stub/agent/agent_start.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "stub/agent/cycle_test_support.h"

namespace {

constexpr char kPlainPath[] = "C:\\Agent\\Agent.exe";
constexpr char kXPath[] = "C:\\Agent\\X_Agent.exe";
constexpr char kXClass[] = ".AutoUpdate.X_Agent";
constexpr WindowId kXWindow = 900;

AgentIdentity Plain(const std::string& parameters) {
    AgentIdentity self = ScriptedIdentity();
    self.exePath = kPlainPath;
    self.parameters = parameters;
    return self;
}

struct PlainFixture : CycleFixture {
    explicit PlainFixture(const std::string& parameters) : CycleFixture(Plain(parameters)) {
        host.files[kPlainPath] = "agent image";
    }
    // The X_ agent's window appears after `waits` waits of the plain agent.
    void WindowAfter(int waits) {
        host.onWait = [this, waits, seen = 0]() mutable {
            if (++seen >= waits) host.windowClasses[kXClass] = kXWindow;
        };
    }
};

TEST(AgentStart, PlainAgentCopiesAndStartsTheXAgentWithItsOptions) {
    const struct {
        const char* parameters;
        const char* command;
    } cases[] = {
        {"", "C:\\Agent\\X_Agent.exe"},
        {"/TRANSIENT=|1|0|| /DELAY=5", "C:\\Agent\\X_Agent.exe /TRANSIENTx=|1|0|| /SleepX=5"},
        {"/DELAY=5", "C:\\Agent\\X_Agent.exe /SleepX=5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        PlainFixture f(c.parameters);
        f.WindowAfter(1);
        CreateAndRun_X_Exe(f.cycle);
        EXPECT_EQ("agent image", f.host.files[kXPath]);
        EXPECT_EQ(
            Lines({(std::string("C:\\Agent\\X_Agent.exe | ") + c.command + " | hidden").c_str()}),
            f.host.Only("start "));
        EXPECT_EQ(
            Lines({"CreateAndRun_X_Exe() --- Start", "Wait 0 SEC", "Create X_ File ",
                   (std::string("WinExec: ") + c.command).c_str(), "CreateAndRun_X_Exe() --- End"}),
            f.host.Logs());
        EXPECT_EQ("77 CreateAndRun_X_Exe-2", f.host.Traces()[1]);
    }
}

// Requests posted before the X_ agent's window exists would be lost, so the plain agent waits for
// the window itself: as long as the X_ process runs, within a bound, and only as long as it takes.
TEST(AgentStart, PlainAgentWaitsForTheXAgentsWindowBeforeItForwards) {
    const struct {
        const char* name;
        int windowAfter;   // waits of 200 ms before it is there; -1: never
        bool processRuns;  // once the first 3 s are over
        size_t waits;
    } cases[] = {
        {"window at the first check", 1, true, 1},
        {"window after 2 s", 10, true, 10},
        // A loaded machine: the process runs, its window takes 20 s.
        {"window after 20 s", 100, true, 100},
        {"process gone after 3 s", -1, false, 15},
        {"process runs without a window", -1, true, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlainFixture f("/WM_MSG=1234:1025");
        if (c.windowAfter > 0) f.WindowAfter(c.windowAfter);
        f.host.processes[kXPath] = c.processRuns;
        CreateAndRun_X_Exe(f.cycle);
        EXPECT_EQ(c.waits, f.host.Only("wait 200").size());
        EXPECT_EQ("CreateAndRun_X_Exe() --- End", f.host.Logs().back());
    }
}

TEST(AgentStart, PlainAgentStartsNothingWhileAnXAgentRunsUnlessToldTo) {
    PlainFixture running("/TEST=1");
    running.host.windowClasses[kXClass] = kXWindow;
    CreateAndRun_X_Exe(running.cycle);
    EXPECT_TRUE(running.host.Only("start ").empty());
    EXPECT_TRUE(running.host.Only("copy ").empty());
    EXPECT_EQ(Lines({"77 CreateAndRun_X_Exe-1 "}), running.host.Traces());

    PlainFixture replace("/_ZZ=99 /WAIT=10");
    replace.host.windowClasses[kXClass] = kXWindow;
    CreateAndRun_X_Exe(replace.cycle);
    EXPECT_EQ(Lines({"10000"}), replace.host.Only("wait "));
    EXPECT_EQ(1u, replace.host.Only("start ").size());

    // Only the copy named AgentExeName starts an X_ agent.
    CycleFixture x;
    CreateAndRun_X_Exe(x.cycle);
    EXPECT_TRUE(x.host.Only("start ").empty());
}

TEST(AgentStart, PlainAgentThatCannotStartTheXAgentTracesWhyAndDoesNotWait) {
    PlainFixture f("/TEST=1");
    f.host.startFailure = "The system cannot find the file specified.";
    CreateAndRun_X_Exe(f.cycle);
    EXPECT_EQ("77 X_ agent not started: The system cannot find the file specified.",
              f.host.Traces().back());
    EXPECT_TRUE(f.host.Only("wait ").empty());
}

TEST(AgentStart, RequestsGoToTheXAgentsWindowByClassElseItsProcessMainWindow) {
    const struct {
        const char* parameters;
        bool wasRunning;
        std::vector<std::string> posts;
        std::vector<std::string> logs;
    } cases[] = {
        {"/STOP=0",
         true,
         {"900 1123 0 0"},
         {"PostProcessMessage(wm_ShutDown) to: " + std::string(kXPath)}},
        {"/WM_MSG=1234:1025",
         true,
         {"900 1124 1234 1025"},
         {"PostProcessMessage(wm_LocalMsg) to: " + std::string(kXPath) + " - :1234:1025:"}},
        {"/TEST=1",
         false,
         {"900 1125 31 1", "900 1123 2 0"},
         {"PostProcessMessage(wm_AgentMsg) to: " + std::string(kXPath) +
          " - AU_PerformUpdateCycle (1)"}},
        {"/TEST=2", true, {"900 1125 31 2"}, {}},
        {"/TEST=0", false, {"900 1125 31 0"}, {}},
        {"/WM_MSG=x:y", true, {"900 1124 0 0"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        PlainFixture f(c.parameters);
        f.host.files[kXPath] = "agent image";
        f.host.windowClasses[kXClass] = kXWindow;
        HandleParamOK(f.cycle, c.wasRunning);
        EXPECT_EQ(c.posts, f.host.Only("post "));
        const std::vector<std::string> logs = f.host.Logs();
        for (const std::string& line : c.logs)
            EXPECT_NE(std::find(logs.begin(), logs.end(), line), logs.end()) << line;
        EXPECT_EQ("HandleParamOK() --- End", logs.back());
    }

    // Without a window of its class, the X_ process's main window.
    PlainFixture byProcess("/STOP=2");
    byProcess.host.files[kXPath] = "agent image";
    byProcess.host.processes[kXPath] = true;
    HandleParamOK(byProcess.cycle, true);
    EXPECT_EQ(Lines({"800 1123 2 0"}), byProcess.host.Only("post "));

    // No X_ file, or no window at all: nothing is posted.
    PlainFixture noFile("/STOP=2");
    noFile.host.windowClasses[kXClass] = kXWindow;
    HandleParamOK(noFile.cycle, true);
    PlainFixture noWindow("/STOP=2");
    noWindow.host.files[kXPath] = "agent image";
    HandleParamOK(noWindow.cycle, true);
    EXPECT_TRUE(noFile.host.Only("post ").empty());
    EXPECT_TRUE(noWindow.host.Only("post ").empty());
}

TEST(AgentStart, TransientListSetsOnlyTheNumbersItHolds) {
    CycleVariables vars;
    ApplyTransientList(vars, "|1|0||||||1|");
    const uint8_t expected[kTransientCount] = {1, 0, 255, 255, 255, 255, 255, 1};
    for (int i = 0; i < kTransientCount; ++i) EXPECT_EQ(expected[i], vars.transient[i]) << i;
    ApplyTransientList(vars, "|x|2|");
    EXPECT_EQ(1, vars.transient[0]);
    EXPECT_EQ(2, vars.transient[1]);
}

TEST(AgentStart, XAgentTakesTestModeTransientSettingsAndItsDelay) {
    AgentIdentity self = ScriptedIdentity();
    self.parameters = "/TRANSIENTx=|1|||||||0| /SleepX=7";
    CycleFixture f(self);
    f.host.SetTestMode(true, "E:\\test");
    StartXAgent(f.cycle);
    TakeStartDelay(f.cycle);
    EXPECT_TRUE(f.vars.testMode);
    EXPECT_EQ("E:\\test", f.vars.testSource);
    EXPECT_EQ(1, f.vars.transient[0]);
    EXPECT_EQ(0, f.vars.transient[7]);
    EXPECT_EQ(-7, f.vars.tickCounter);
    EXPECT_EQ(Lines({"77 TestMode=TRUE"}), f.host.Traces());

    // Without "/SleepX=" the start-up delay stays; a negative one is ignored.
    for (const char* parameters : {"", "/SleepX=-4"}) {
        AgentIdentity other = ScriptedIdentity();
        other.parameters = parameters;
        CycleFixture g(other);
        TakeStartDelay(g.cycle);
        EXPECT_EQ(-3, g.vars.tickCounter) << parameters;
    }
}

}  // namespace

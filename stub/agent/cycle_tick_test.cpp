// The tick through the scripted host: the start-up delay, the stop code, the probe interval, the
// interactive check and the immediate update, and the information-only request.
#include "stub/agent/cycle_tick.h"

#include <gtest/gtest.h>

#include "stub/agent/cycle_test_support.h"

namespace {

struct TickFixture : CycleFixture {
    TickFixture() {
        SupplyTexts();
        host.remote["http://site/up/Product.info"] = "[NewSetup]";
    }
    void Tick() { CycleTick(cycle); }
    size_t Shots() const { return host.Only("trace 77 Fire").size(); }
};

TEST(CycleTick, FirstShotAfterTheStartUpDelayThenNoMoreForIntervalZero) {
    TickFixture f;
    for (int i = 0; i < 3; ++i) f.Tick();
    EXPECT_EQ(0u, f.Shots());
    EXPECT_EQ(Lines({"77 AutoUpdateTimerCount=-2", "77 AutoUpdateTimerCount=-1",
                     "77 AutoUpdateTimerCount=0"}),
              f.host.Traces());
    f.Tick();
    EXPECT_EQ(1u, f.Shots());
    EXPECT_EQ("77 ShotTimeStatus=2", f.host.Traces()[4]);
    EXPECT_FALSE(f.vars.probingEnabled);
    f.Tick();
    EXPECT_EQ(1u, f.Shots());
    EXPECT_EQ("77 ShotTimeStatus=0", f.host.Traces().back());
    EXPECT_EQ(CycleState::kIdle, f.vars.cycleState);
    EXPECT_FALSE(f.vars.busy);
}

TEST(CycleTick, ProbeIntervals) {
    const struct {
        const char* name;
        const char* interval;
        int64_t sinceLast;
        bool testMode;
        bool requested;
        int status;
    } cases[] = {
        {"due", "60", 60, false, false, 1},
        {"not yet due", "60", 59, false, false, 0},
        {"test mode probes every 5 s", "60", 5, true, false, 1},
        {"never", "-1", 1000, false, false, 0},
        {"never, but requested", "-1", 1000, false, true, 1},
        {"requested before it is due", "60", 1, false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TickFixture f;
        f.vars.tickCounter = 0;
        f.host.original["OriginalSetup/ProbeSecondsInterval"] = c.interval;
        f.host.original["OriginalSetup/ProbeSecondsLast"] =
            std::to_string(SecondsSince1899(f.host.now) - c.sinceLast);
        f.host.SetTestMode(c.testMode, "E:\\test");
        f.vars.cycleRequested = c.requested;
        f.Tick();
        EXPECT_EQ("77 ShotTimeStatus=" + std::to_string(c.status), f.host.Traces()[1]);
        EXPECT_EQ(c.status > 0 ? 1u : 0u, f.Shots());
        EXPECT_FALSE(f.vars.cycleRequested);
        EXPECT_TRUE(f.vars.probingEnabled);
    }
}

TEST(CycleTick, StopCodeEndsTheLoopAtTheFourthTickAfter) {
    TickFixture f;
    f.vars.stopCode = 3;
    for (int tick = 1; tick <= 3; ++tick) f.Tick();
    EXPECT_TRUE(f.host.Only("end loop").empty());
    f.Tick();
    EXPECT_EQ(1u, f.host.Only("end loop").size());
    EXPECT_EQ(-1, f.vars.stopCode);
    f.Tick();
    EXPECT_EQ(1u, f.host.Only("end loop").size());
}

TEST(CycleTick, InteractiveCheckAndImmediateUpdateAskFirst) {
    const struct {
        const char* name;
        bool interactive;
        bool immediate;
        bool yes;
        size_t questions;
        size_t shots;
    } cases[] = {
        {"interactive, yes", true, false, true, 1, 1},
        {"interactive, no", true, false, false, 1, 0},
        {"immediate update, yes", false, true, true, 1, 1},
        {"immediate update, no", false, true, false, 1, 0},
        {"neither", false, false, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TickFixture f;
        // Still in the start-up delay: an interactive check does not wait for it.
        f.vars.tickCounter = c.interactive ? -3 : 0;
        if (c.interactive) {
            f.vars.cycleMode = CycleMode::kInteractiveRequested;
            f.vars.cycleRequested = true;
        }
        if (c.immediate) f.Set(kImmediateUpdate, 1);
        f.host.answers = {c.yes};
        f.Tick();
        EXPECT_EQ(c.questions, f.host.Only("box confirm 1 [s22]").size());
        EXPECT_EQ(c.shots, f.Shots());
        EXPECT_EQ(CycleMode::kTimed, f.vars.cycleMode);
        EXPECT_EQ("77 AutoUpdateTimerCount=1", f.host.Traces()[0]);
    }
}

TEST(CycleTick, InteractiveCheckSeesItsOwnMode) {
    TickFixture f;
    f.vars.cycleMode = CycleMode::kInteractiveRequested;
    f.vars.cycleRequested = true;
    CycleMode during = CycleMode::kTimed;
    f.host.onBox = [&](const AgentBox&) { during = f.vars.cycleMode; };
    f.Tick();
    EXPECT_EQ(CycleMode::kInteractive, during);
    // The chain failed, so the user was told why.
    EXPECT_EQ(1u, f.host.Only("box attention 1 [s21]").size());
}

TEST(CycleTick, InformationOnlyRequestFetchesTheFileAndNothingElse) {
    TickFixture f;
    f.vars.infoOnlyRequested = true;
    f.vars.stopCode = 0;
    f.Tick();
    EXPECT_FALSE(f.vars.infoOnlyRequested);
    EXPECT_EQ(Lines({"-------------- JustDownloadInfoFile ---------------",
                     "77 DownloadFileAU: http://site/up\\Product.info"}),
              f.host.Traces());
    EXPECT_EQ(Lines({"40 1", "40 2"}), f.host.Only("peer "));
    EXPECT_EQ("[NewSetup]", f.host.files["C:\\Agent\\Product.info"]);
    // Neither counted nor stopped.
    EXPECT_EQ(-3, f.vars.tickCounter);
    EXPECT_EQ(0, f.vars.stopCode);
    EXPECT_TRUE(f.host.Only("box font").empty());
}

TEST(CycleTick, BusyTickDoesNothing) {
    TickFixture f;
    f.vars.busy = true;
    f.vars.tickCounter = 5;
    f.Tick();
    EXPECT_TRUE(f.host.events.empty());
    EXPECT_EQ(5, f.vars.tickCounter);
}

TEST(CycleTick, BoxFontComesFromTheOriginalFile) {
    TickFixture f;
    f.host.original["MsgBox/FontName"] = "Arial";
    f.host.original["MsgBox/FontSize"] = "11";
    f.host.original["MsgBox/CharSet"] = "204";
    f.Tick();
    EXPECT_EQ("box font Arial 11 204", f.host.events.front());
}

}  // namespace

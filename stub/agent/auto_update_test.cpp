// The update sequence through the scripted host: its questions and their Force variants, every
// shut-down method, the engine's outcome, the report and the program's restart.
#include "stub/agent/auto_update.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "stub/agent/cycle_test_support.h"

namespace {

constexpr char kProgram[] = "C:\\Prog\\Gizmo.exe";

struct UpdateFixture : CycleFixture {
    UpdateFixture() {
        OfferUpdate();
        SupplyTexts();
        host.original["Directories/TargetDir"] = "C:\\Prog";
        host.info["NewSetup/RunningProcess"] = "<InstallDir>\\Gizmo.exe";
    }
    // The events from the first that starts with `from` up to the first after it that starts
    // with `to`, both included.
    std::vector<std::string> Between(const std::string& from, const std::string& to) const {
        const auto& e = host.events;
        const auto starts = [](const std::string& prefix) {
            return [prefix](const std::string& event) { return event.rfind(prefix, 0) == 0; };
        };
        const auto first = std::find_if(e.begin(), e.end(), starts(from));
        const auto last = std::find_if(first, e.end(), starts(to));
        return last == e.end() ? std::vector<std::string>{}
                               : std::vector<std::string>(first, last + 1);
    }
};

TEST(AutoUpdate, ClosesInstallsAndRestartsTheProgramWithoutAQuestion) {
    UpdateFixture f;
    f.host.info["NewSetup/ShutDownMethod"] = "Using WM_CLOSE";
    f.host.info["NewSetup/RestartProcess"] = "1";
    f.host.running = true;
    EXPECT_TRUE(PerformAutoUpdate(f.cycle));
    EXPECT_EQ(
        Lines({"log PerformAutoUpdate() - START",
               "trace 77 ==== PerformAutoUpdate-4 ====",
               "trace 77 ==== PerformAutoUpdate-5 ====",
               "wait 500",
               "trace 77 ==== PerformAutoUpdate-6 ====",
               "peer 41 1",
               "trace 77 DownloadFileAU: http://site/up\\Update.exe",
               "log TestMode=FALSE",
               "log Download START: http://site/up\\Update.exe",
               "status Downloading UPDATE File... (Tahoma 8 0)",
               "wait 500",
               "download http://site/up/Update.exe > C:\\Agent\\Update.exe",
               "wait 500",
               "log Download END:   http://site/up/Update.exe",
               "peer 41 2",
               "wait 100",
               "trace 77 ==== PerformAutoUpdate-7 ====",
               "running? C:\\Prog\\Gizmo.exe",
               "log Shut Down Process() - START  (C:\\Prog\\Gizmo.exe)  Method: Using WM_CLOSE",
               "trace 77 ==== PerformAutoUpdate-8 ====",
               "close C:\\Prog\\Gizmo.exe",
               "wait ended C:\\Prog\\Gizmo.exe",
               "trace 77 ==== PerformAutoUpdate-9 ====",
               "log Shut Down Process() - END",
               "running? C:\\Prog\\Gizmo.exe",
               "peer 42 1",
               "trace 77 ==== PerformAutoUpdate-10 ====",
               "engine C:\\Agent\\Update.exe /OriginalInfoFile=\"C:\\Agent\\Product.info\" "
               "foreground (agent Agent.exe)",
               "remove setup",
               "trace 77 ==== PerformAutoUpdate-11 ====",
               "peer 42 2",
               "write original OriginalSetup/VersionOriginal=121",
               "delete C:\\Agent\\Update.exe",
               "trace 77 ==== PerformAutoUpdate-12 ====",
               "trace TRUE TRUE >C:\\Prog\\Gizmo.exe<",
               "start  | C:\\Prog\\Gizmo.exe",
               "trace 77 ==== PerformAutoUpdate-13 ====",
               "log PerformAutoUpdate() - END    Result=TRUE"}),
        f.host.events);
    EXPECT_EQ(CycleState::kInstalling, f.vars.cycleState);
}

TEST(AutoUpdate, QuestionsAndTheirForceVariants) {
    const struct {
        const char* name;
        bool confirmDownload, downloadForce, confirmInstall, installForce, interactive;
        std::vector<bool> answers;
        std::vector<std::string> boxes;
        bool downloaded, installed;
    } cases[] = {
        {"no questions", false, false, false, false, false, {}, {}, true, true},
        {"download asked, yes",
         true,
         false,
         false,
         false,
         false,
         {true},
         {"confirm 0 [s11 Gizmo][s12]"},
         true,
         true},
        {"download asked, no",
         true,
         false,
         false,
         false,
         false,
         {false},
         {"confirm 0 [s11 Gizmo][s12]"},
         false,
         false},
        {"both asked",
         true,
         false,
         true,
         false,
         false,
         {true, true},
         {"confirm 0 [s11 Gizmo][s13]", "confirm 0 [s14]"},
         true,
         true},
        {"install declined",
         true,
         false,
         true,
         false,
         false,
         {true, false},
         {"confirm 0 [s11 Gizmo][s13]", "confirm 0 [s14]"},
         true,
         false},
        {"install asked alone",
         false,
         false,
         true,
         false,
         false,
         {true},
         {"confirm 0 [s14]"},
         true,
         true},
        {"download forced",
         true,
         true,
         false,
         false,
         false,
         {},
         {"attention 2 [s11 Gizmo][s18]"},
         true,
         true},
        {"download forced, install asked",
         true,
         true,
         true,
         false,
         false,
         {true},
         {"attention 2 [s11 Gizmo][s19]", "confirm 0 [s14]"},
         true,
         true},
        {"install forced", false, false, true, true, false, {}, {"attention 2 [s20]"}, true, true},
        {"force alone asks nothing", false, true, false, true, false, {}, {}, true, true},
        {"interactive check asks nothing but reports",
         true,
         false,
         true,
         false,
         true,
         {},
         {"attention 1 [s16 Gizmo]"},
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        f.Set(kConfirmDownload, c.confirmDownload);
        f.Set(kConfirmDownloadForce, c.downloadForce);
        f.Set(kConfirmInstall, c.confirmInstall);
        f.Set(kConfirmInstallForce, c.installForce);
        if (c.interactive) f.vars.cycleMode = CycleMode::kInteractive;
        f.host.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(c.installed, PerformAutoUpdate(f.cycle));
        EXPECT_EQ(c.boxes, f.host.Only("box "));
        EXPECT_EQ(c.downloaded ? 1u : 0u, f.host.Only("download ").size());
        EXPECT_EQ(c.installed ? 1u : 0u, f.host.Only("engine ").size());
        // A declined install leaves the package for a later download to overwrite.
        EXPECT_EQ(c.downloaded && !c.installed, f.host.files.count("C:\\Agent\\Update.exe") == 1);
        EXPECT_EQ(c.installed ? "121" : "120", f.host.original["OriginalSetup/VersionOriginal"]);
        EXPECT_EQ(
            std::string("PerformAutoUpdate() - END    Result=") + (c.installed ? "TRUE" : "FALSE"),
            f.host.Logs().back());
    }
}

TEST(AutoUpdate, EveryShutDownMethod) {
    const std::string p = kProgram;
    const std::string eight = "trace 77 ==== PerformAutoUpdate-8 ====";
    const std::string nine = "trace 77 ==== PerformAutoUpdate-9 ====";
    const struct {
        const char* method;
        std::vector<std::string> steps;  // from the first check to -9
        bool restarted;
    } cases[] = {
        {"Issue a Message Box",
         {"running? " + p, "trace s1=[s15 Gizmo.exe]<", "running? " + p,
          "box attention 0 [s15 Gizmo.exe]", "running? " + p, "box attention 0 [s15 Gizmo.exe]",
          "running? " + p, eight, "wait ended " + p, nine},
         true},
        {"Using WM_CLOSE", {"running? " + p, eight, "close " + p, "wait ended " + p, nine}, true},
        {"Using WM_QUIT", {"running? " + p, eight, "quit " + p, "wait ended " + p, nine}, true},
        {"Using Terminate Process",
         {"running? " + p, eight, "terminate " + p, "wait ended " + p, nine},
         true},
        {"Don't Shut Down", {"running? " + p, eight, nine}, false},
        {"", {"running? " + p, eight, "wait ended " + p, nine}, true},
        {"using wm_close", {"running? " + p, eight, "wait ended " + p, nine}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        UpdateFixture f;
        f.host.info["NewSetup/ShutDownMethod"] = c.method;
        f.host.info["NewSetup/RestartProcess"] = "1";
        f.host.running = true;
        f.host.endsOnMessage = false;
        f.host.endsOnTerminate = false;
        // The user stops the program after the second notice.
        int notices = 0;
        f.host.onBox = [&](const AgentBox&) {
            if (++notices == 2) f.host.running = false;
        };
        EXPECT_TRUE(PerformAutoUpdate(f.cycle));
        std::vector<std::string> steps = f.Between("running? ", nine);
        steps.erase(std::remove_if(steps.begin(), steps.end(),
                                   [](const std::string& e) { return e.rfind("log ", 0) == 0; }),
                    steps.end());
        EXPECT_EQ(c.steps, steps);
        EXPECT_EQ(c.restarted, !f.host.Only("start ").empty());
        EXPECT_EQ(
            std::string("log Shut Down Process() - START  (C:\\Prog\\Gizmo.exe)  Method: ") +
                c.method,
            f.host.events[std::find(f.host.events.begin(), f.host.events.end(), "running? " + p) -
                          f.host.events.begin() + 1]);
    }
}

TEST(AutoUpdate, ProgramNotRunningIsNeitherStoppedNorStarted) {
    UpdateFixture f;
    f.host.info["NewSetup/ShutDownMethod"] = "Using WM_CLOSE";
    f.host.info["NewSetup/RestartProcess"] = "1";
    EXPECT_TRUE(PerformAutoUpdate(f.cycle));
    EXPECT_TRUE(f.host.Only("wait ended").empty());
    EXPECT_TRUE(f.host.Only("start ").empty());
    EXPECT_EQ("FALSE TRUE >C:\\Prog\\Gizmo.exe<", f.host.Traces()[f.host.Traces().size() - 2]);
}

TEST(AutoUpdate, RestartOnlyWhenAskedAndTheProgramEnded) {
    const struct {
        const char* name;
        const char* restartProcess;
        bool endsWhileWaited;
        bool started;
    } cases[] = {
        {"asked and ended", "1", true, true},
        {"not asked", "0", true, false},
        {"still running", "1", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        f.host.info["NewSetup/RestartProcess"] = c.restartProcess;
        f.host.running = true;
        f.host.endsWhileWaited = c.endsWhileWaited;
        EXPECT_TRUE(PerformAutoUpdate(f.cycle));
        EXPECT_EQ(c.started ? Lines({"  | C:\\Prog\\Gizmo.exe"}) : Lines({}), f.host.Only("start"));
    }
}

TEST(AutoUpdate, FinishReportAndTheLaunchQuestion) {
    const struct {
        const char* name;
        bool restart;
        bool yes;
        std::vector<std::string> boxes;
        bool started;
    } cases[] = {
        {"restart, yes", true, true, {"confirm 1 [s16 Gizmo][s17]"}, true},
        {"restart, no", true, false, {"confirm 1 [s16 Gizmo][s17]"}, false},
        {"no restart", false, true, {"attention 1 [s16 Gizmo]"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        f.Set(kInformFinish, 1);
        f.Set(kRestartProcess, c.restart);
        f.host.running = true;
        f.host.answers = {c.yes};
        EXPECT_TRUE(PerformAutoUpdate(f.cycle));
        EXPECT_EQ(c.boxes, f.host.Only("box "));
        EXPECT_EQ(c.started, !f.host.Only("start ").empty());
        EXPECT_EQ(std::string(c.restart ? "TRUE" : "FALSE") + (c.yes ? " TRUE" : " FALSE") +
                      " >C:\\Prog\\Gizmo.exe<",
                  f.host.Traces()[f.host.Traces().size() - 2]);
    }
}

TEST(AutoUpdate, EngineFailureKeepsTheVersionButRestartsTheProgram) {
    UpdateFixture f;
    f.Set(kInformFinish, 1);
    f.Set(kBackgroundUpdate, 1);
    f.host.info["NewSetup/RestartProcess"] = "1";
    f.host.running = true;
    f.host.engineSucceeds = false;
    EXPECT_FALSE(PerformAutoUpdate(f.cycle));
    EXPECT_EQ("120", f.host.original["OriginalSetup/VersionOriginal"]);
    EXPECT_EQ(Lines({"C:\\Agent\\Update.exe /OriginalInfoFile=\"C:\\Agent\\Product.info\" "
                     "background (agent Agent.exe)"}),
              f.host.Only("engine "));
    EXPECT_EQ(0u, f.host.files.count("C:\\Agent\\Update.exe"));
    // No report of a failed update.
    EXPECT_TRUE(f.host.Only("box ").empty());
    EXPECT_EQ(Lines({"  | C:\\Prog\\Gizmo.exe"}), f.host.Only("start"));
    EXPECT_EQ("PerformAutoUpdate() - END    Result=FALSE", f.host.Logs().back());
}

TEST(AutoUpdate, FailedDownloadSkipsTheInstallation) {
    const struct {
        const char* name;
        const char* token;  // of the package on the site; null: the site fails
    } cases[] = {{"site fails", nullptr}, {"token mismatch", "OTHER"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        f.Set(kConfirmInstall, 1);
        f.host.running = true;
        if (c.token)
            f.host.remote["http://site/up/Update.exe"] = TokenPackage(c.token);
        else
            f.host.remote.erase("http://site/up/Update.exe");
        EXPECT_FALSE(PerformAutoUpdate(f.cycle));
        EXPECT_TRUE(f.host.Only("engine ").empty());
        EXPECT_TRUE(f.host.Only("running?").empty());
        EXPECT_TRUE(f.host.Only("box confirm").empty());
        EXPECT_EQ(Lines({"500", "500", "500", "100"}), f.host.Only("wait "));
    }
}

TEST(AutoUpdate, MissingLocationOrNameEndsAtOnce) {
    for (const char* key : {"NewSetup/DownloadURL_UPDATE", "NewSetup/NameOfUpdateFile"}) {
        SCOPED_TRACE(key);
        UpdateFixture f;
        f.host.info.erase(key);
        EXPECT_FALSE(PerformAutoUpdate(f.cycle));
        EXPECT_EQ(
            Lines({"log PerformAutoUpdate() - START", "trace 77 ==== PerformAutoUpdate-4 ====",
                   "trace 77 ==== PerformAutoUpdate-13 ====",
                   "log PerformAutoUpdate() - END    Result=FALSE"}),
            f.host.events);
    }
}

}  // namespace

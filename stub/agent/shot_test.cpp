// The shot through the scripted host: the probe and its times, what a passing chain runs, the
// agent's restart, the check question and what an interactive check tells the user.
#include "stub/agent/shot.h"

#include <gtest/gtest.h>

#include "stub/agent/cycle_test_support.h"

namespace {

constexpr char kInfoUrl[] = "http://site/up/Product.info";

struct ShotFixture : CycleFixture {
    ShotFixture() {
        SupplyTexts();
        host.remote[kInfoUrl] = "[NewSetup]";
    }
    // Test mode was read a moment ago: only a forced read asks the registry again.
    void TestModeJustRead() {
        vars.testModeRead = true;
        vars.testModeReadAt = SecondsSince1899(host.now);
    }
    // Information and original files that pass the chain.
    void Passing() {
        OfferUpdate();
        host.remote[kInfoUrl] = "[NewSetup]";
    }
};

TEST(Shot, ProbeWritesItsTimeAndStopsWhenTheChainDoes) {
    ShotFixture f;
    f.host.original["OriginalSetup/VersionOriginal"] = "0";
    f.TestModeJustRead();
    Shot(f.cycle);
    EXPECT_EQ(Lines({"77 Fire  12-DEC-2026 10:00:00",
                     "77 DownloadFileAU: http://site/up\\Product.info", "77 GetOkToPerformAU=1"}),
              f.host.Traces());
    const std::string now = std::to_string(SecondsSince1899(f.host.now));
    EXPECT_EQ(Lines({("original OriginalSetup/ProbeSecondsLast=" + now).c_str(),
                     "original OriginalSetup/__ProbeSecondsLast=12-DEC-2026 10:00:00"}),
              f.host.Only("write "));
    EXPECT_EQ(Lines({"40 1", "40 2"}), f.host.Only("peer "));
    EXPECT_EQ(CycleState::kInfoFile, f.vars.cycleState);
    // A forced read of the three test-mode values.
    EXPECT_EQ(3, f.host.registryReads);
    // Not an interactive check: nobody is told.
    EXPECT_TRUE(f.host.Only("box ").empty());
    EXPECT_TRUE(f.host.Only("hide").empty());
}

TEST(Shot, PassingChainUpdatesAndRestartsTheAgent) {
    ShotFixture f;
    f.Passing();
    f.Set(kInformFinish, 0);
    Shot(f.cycle);
    const std::vector<std::string> traces = f.host.Traces();
    EXPECT_EQ("77 ==== PerformShot-1 ====", traces[3]);
    EXPECT_EQ("77 ==== PerformShot-2 ====", traces.back());
    const std::string now = std::to_string(SecondsSince1899(f.host.now));
    EXPECT_EQ(
        Lines({("original OriginalSetup/ProbeSecondsLast=" + now).c_str(),
               "original OriginalSetup/__ProbeSecondsLast=12-DEC-2026 10:00:00",
               ("original OriginalSetup/ReAskSecondsLast=" + now).c_str(),
               "original OriginalSetup/__ReAskSecondsLast=12-DEC-2026 10:00:00",
               "original OriginalSetup/Stamp=6", "original OriginalSetup/VersionOriginal=121"}),
        f.host.Only("write "));
    const std::vector<std::string> logs = f.host.Logs();
    const std::vector<std::string> restart(logs.end() - 4, logs.end());
    EXPECT_EQ(Lines({".. ReStartAutoUpdateExe() - Start",
                     ".. WinExec - C:\\Agent\\Agent.exe /_ZZ=99 /WAIT=10 "
                     "/TRANSIENT=|255|255|255|255|0|255|255|255|",
                     ".. PostMessage(WM_DESTROY)", ".. ReStartAutoUpdateExe() - End"}),
              restart);
    EXPECT_EQ(Lines({"C:\\Agent\\Agent.exe | C:\\Agent\\Agent.exe /_ZZ=99 /WAIT=10 "
                     "/TRANSIENT=|255|255|255|255|0|255|255|255| | hidden"}),
              f.host.Only("start "));
    EXPECT_EQ("destroy window", f.host.events[f.host.events.size() - 3]);
}

TEST(Shot, NoRestartAfterAFailedUpdateOrInInformMode) {
    for (const bool inform : {false, true}) {
        SCOPED_TRACE(inform);
        ShotFixture f;
        f.Passing();
        f.host.engineSucceeds = false;
        if (inform) {
            f.host.info["General/AutoInform"] = "1";
            f.host.info["AutoInform/NameOfInformFile"] = "news.txt";
            f.host.info["AutoInform/SizeOfInformFile"] = "1000";
            f.host.remoteSizes["http://site/up/news.txt"] = 1000;
        }
        Shot(f.cycle);
        EXPECT_EQ(inform ? 1u : 0u, f.host.Only("log PerformAutoInform() - START").size());
        EXPECT_EQ(inform ? 0u : 1u, f.host.Only("log PerformAutoUpdate() - START").size());
        EXPECT_TRUE(f.host.Only("log .. ReStartAutoUpdateExe").empty());
    }
}

TEST(Shot, RestartOnlyWhileTheStopCodeIsZeroOrLess) {
    for (const int64_t stopCode : {-1, 0, 1, 2}) {
        SCOPED_TRACE(stopCode);
        ShotFixture f;
        f.vars.stopCode = stopCode;
        RestartAgent(f.cycle);
        const std::vector<std::string> logs = f.host.Logs();
        EXPECT_EQ(stopCode <= 0 ? 4u : 2u, logs.size());
        EXPECT_EQ(stopCode <= 0 ? 1u : 0u, f.host.Only("destroy window").size());
        EXPECT_EQ(".. ReStartAutoUpdateExe() - End", logs.back());
    }
}

TEST(Shot, InteractiveCheckTellsWhyThereIsNoUpdate) {
    const struct {
        const char* name;
        bool testMode;
        bool connected;
        const char* connectionError;
        const char* siteError;
        const char* developer;
        const char* box;
        const char* trace;
    } cases[] = {
        {"no connection", false, false, "", nullptr, "", "error 0 [s2]",
         "77 TestMode=FALSE InternetConnected=FALSE"},
        {"no connection with its reason", false, false, "No route", nullptr, "",
         "error 0 [s2]<P><P>No route", "77 TestMode=FALSE InternetConnected=FALSE"},
        {"download error", false, true, "", "Server busy", "", "error 0 Server busy",
         "77 TestMode=FALSE InternetConnected=TRUE"},
        {"nothing new", false, true, "", nullptr, "", "attention 1 [s21]",
         "77 TestMode=FALSE InternetConnected=TRUE"},
        {"nothing new, developer", false, true, "", nullptr, "731",
         "attention 1 [s21]<P><P>(3 - New version is not higher then old version)   ",
         "77 TestMode=FALSE InternetConnected=TRUE"},
        {"another developer code", false, true, "", nullptr, "732", "attention 1 [s21]",
         "77 TestMode=FALSE InternetConnected=TRUE"},
        {"test mode without connection", true, false, "", nullptr, "", "attention 1 [s21]",
         "77 TestMode=TRUE InternetConnected=FALSE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShotFixture f;
        f.Passing();
        f.host.info.clear();
        f.host.remote[kInfoUrl] = "[NewSetup]\r\nVersionNew=120\r\n";
        f.host.info["NewSetup/VersionNew"] = "120";
        f.vars.cycleMode = CycleMode::kInteractive;
        f.host.SetTestMode(c.testMode, "E:\\test");
        f.host.connected = c.connected;
        f.host.connectionError = c.connectionError;
        if (c.siteError) f.host.downloadErrors[kInfoUrl] = c.siteError;
        if (*c.developer) f.host.environment["DVX"] = c.developer;
        Shot(f.cycle);
        EXPECT_EQ(std::vector<std::string>{c.box}, f.host.Only("box "));
        EXPECT_EQ(c.trace, f.host.Traces().back());
        const std::vector<std::string>& e = f.host.events;
        EXPECT_EQ(Lines({"wait 1000", "hide"}), std::vector<std::string>(e.end() - 4, e.end() - 2));
    }
}

TEST(Shot, InteractiveCheckThatUpdatesSaysNothingMore) {
    ShotFixture f;
    f.Passing();
    f.vars.cycleMode = CycleMode::kInteractive;
    Shot(f.cycle);
    const std::vector<std::string>& e = f.host.events;
    EXPECT_EQ(Lines({"trace 77 ==== PerformShot-2 ====", "wait 1000", "hide"}),
              std::vector<std::string>(e.end() - 3, e.end()));
    // Only the finish report of the update.
    EXPECT_EQ(Lines({"attention 1 [s16 Gizmo]"}), f.host.Only("box "));
}

TEST(Shot, CheckQuestionLeavesTheInternetHintOutForLocalSources) {
    const struct {
        const char* name;
        bool testMode;
        const char* text;
    } cases[] = {
        {"update site", false, "[s22][s23][s24]"},
        {"local test source", true,
         "[s22][s24]<P><P><T><B>PLEASE NOTE</B> - You are now running in <B>Test Mode</B>!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool yes : {true, false}) {
            ShotFixture f;
            f.host.SetTestMode(c.testMode, "E:\\test");
            f.TestModeJustRead();
            f.host.answers = {yes};
            EXPECT_EQ(yes, CheckQuestion(f.cycle));
            EXPECT_EQ(std::vector<std::string>{std::string("confirm 1 ") + c.text},
                      f.host.Only("box "));
            EXPECT_EQ("Confirm", f.host.boxes[0].caption);
            EXPECT_EQ(3, f.host.registryReads);
        }
    }
}

TEST(Shot, CheckQuestionNamesTheProgram) {
    ShotFixture f;
    f.host.original["AutoUpdate/s22"] = "Check <b>PROG_NAME</b>?";
    f.host.original["OriginalSetup/ProgramName"] = "Gizmo";
    f.host.original["MsgBox/Confirm"] = "Please confirm";
    CheckQuestion(f.cycle);
    EXPECT_EQ("Check <b>Gizmo</b>?[s23][s24]", f.host.boxes.at(0).text);
    EXPECT_EQ("Please confirm", f.host.boxes.at(0).caption);
}

}  // namespace

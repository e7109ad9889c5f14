// Every step of the decision chain through the scripted host: what stops it, and the trace and
// log lines it leaves.
#include "stub/agent/decision_chain.h"

#include <gtest/gtest.h>

#include <functional>

#include "stub/agent/cycle_test_support.h"

namespace {

struct ChainCase {
    const char* name;
    std::function<void(CycleFixture&)> change;
    bool downloaded;
    int step;
};

TEST(DecisionChain, StopsAtTheFirstFailingTest) {
    const ChainCase cases[] = {
        {"offer passes", [](CycleFixture&) {}, true, 6},
        {"no information file", [](CycleFixture&) {}, false, 0},
        {"no original version",
         [](CycleFixture& f) { f.host.original.erase("OriginalSetup/VersionOriginal"); }, true, 1},
        {"original version not a number",
         [](CycleFixture& f) { f.host.original["OriginalSetup/VersionOriginal"] = "12x"; }, true,
         1},
        {"same stamp, no re-ask", [](CycleFixture& f) { f.host.info["NewSetup/Stamp"] = "5"; },
         true, 2},
        {"same stamp, re-ask due",
         [](CycleFixture& f) {
             f.host.info["NewSetup/Stamp"] = "5";
             f.host.original["OriginalSetup/ReAskSecondsInterval"] = "60";
             f.host.original["OriginalSetup/ReAskSecondsLast"] =
                 std::to_string(SecondsSince1899(f.host.now) - 61);
         },
         true, 6},
        {"same stamp, re-ask not yet due",
         [](CycleFixture& f) {
             f.host.info["NewSetup/Stamp"] = "5";
             f.host.original["OriginalSetup/ReAskSecondsInterval"] = "60";
             f.host.original["OriginalSetup/ReAskSecondsLast"] =
                 std::to_string(SecondsSince1899(f.host.now) - 60);
         },
         true, 2},
        {"same stamp in an interactive check",
         [](CycleFixture& f) {
             f.host.info["NewSetup/Stamp"] = "5";
             f.vars.cycleMode = CycleMode::kInteractive;
         },
         true, 6},
        {"same version", [](CycleFixture& f) { f.host.info["NewSetup/VersionNew"] = "120"; }, true,
         3},
        {"valid versions list the installed one",
         [](CycleFixture& f) { f.host.info["NewSetup/ValidVersions"] = "118,120"; }, true, 6},
        {"valid versions with a blank",
         [](CycleFixture& f) { f.host.info["NewSetup/ValidVersions"] = "118, 120"; }, true, 4},
        {"size 99 bytes off",
         [](CycleFixture& f) { f.host.remoteSizes["http://site/up/Update.exe"] = 1099; }, true, 6},
        {"size 100 bytes off",
         [](CycleFixture& f) { f.host.remoteSizes["http://site/up/Update.exe"] = 1100; }, true, 5},
        {"no connection for the size", [](CycleFixture& f) { f.host.connected = false; }, true, 5},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        CycleFixture f;
        f.OfferUpdate();
        c.change(f);
        EXPECT_EQ(c.step, DecisionChain(f.cycle, c.downloaded));
        EXPECT_EQ(std::vector<std::string>{"77 GetOkToPerformAU=" + std::to_string(c.step)},
                  f.host.Traces());
    }
}

TEST(DecisionChain, LogsTheStepWithItsText) {
    const char* const texts[] = {"Error downloading .INFO file",
                                 "Error reading .ORIGINAL file",
                                 "Too early for retesting",
                                 "New version is not higher then old version",
                                 "\"Valid for version\" mismatch",
                                 "Download file size error",
                                 "OK"};
    const std::function<void(CycleFixture&)> reach[] = {
        [](CycleFixture&) {},
        [](CycleFixture& f) { f.host.original.erase("OriginalSetup/VersionOriginal"); },
        [](CycleFixture& f) { f.host.info["NewSetup/Stamp"] = "5"; },
        [](CycleFixture& f) { f.host.info["NewSetup/VersionNew"] = "119"; },
        [](CycleFixture& f) { f.host.info["NewSetup/ValidVersions"] = "119"; },
        [](CycleFixture& f) { f.host.remoteSizes.clear(); },
        [](CycleFixture&) {},
    };
    for (int step = 0; step <= 6; ++step) {
        SCOPED_TRACE(step);
        CycleFixture f;
        f.OfferUpdate();
        reach[step](f);
        ASSERT_EQ(step, DecisionChain(f.cycle, step != 0));
        EXPECT_EQ("GetOkToPerformAU = " + std::to_string(step) + " - " + texts[step],
                  f.host.Logs().back());
    }
}

TEST(DecisionChain, SizeCheckLogsWhatItCompared) {
    CycleFixture f;
    f.OfferUpdate();
    f.host.remoteSizes["http://site/up/Update.exe"] = 4000;
    ASSERT_EQ(5, DecisionChain(f.cycle, true));
    EXPECT_EQ(Lines({"  InfoSize=1000", "  HttpSize=4000", "  URL=http://site/up/Update.exe",
                     "GetOkToPerformAU = 5 - Download file size error"}),
              f.host.Logs());
}

TEST(DecisionChain, SizeOfAFileInTheDirectoryWinsOverTheSite) {
    CycleFixture f;
    f.OfferUpdate();
    f.host.info["NewSetup/DownloadURL_UPDATE"] = "D:\\updates";
    f.host.files["D:\\updates\\Update.exe"] = std::string(950, 'x');
    f.host.connected = false;
    EXPECT_EQ(6, DecisionChain(f.cycle, true));

    f.host.files["D:\\updates\\Update.exe"] = std::string(900, 'x');
    f.host.events.clear();
    EXPECT_EQ(5, DecisionChain(f.cycle, true));
    EXPECT_EQ(Lines({"  InfoSize=1000", "  HttpSize=900", "  URL=D:\\updates\\Update.exe",
                     "GetOkToPerformAU = 5 - Download file size error"}),
              f.host.Logs());
}

TEST(DecisionChain, TestModeLooksOnlyInTheTestSource) {
    CycleFixture f;
    f.OfferUpdate();
    f.vars.testMode = true;
    f.vars.testSource = "E:\\test";
    // The site would answer the right size, but test mode never asks it.
    ASSERT_EQ(5, DecisionChain(f.cycle, true));
    EXPECT_EQ("  HttpSize=-1", f.host.Logs()[1]);
    EXPECT_EQ("  URL=E:\\test\\Update.exe", f.host.Logs()[2]);

    f.host.files["E:\\test\\Update.exe"] = std::string(1000, 'x');
    EXPECT_EQ(6, DecisionChain(f.cycle, true));
}

TEST(DecisionChain, InformModeMeasuresTheInformFile) {
    CycleFixture f;
    f.OfferUpdate();
    f.host.info["General/AutoInform"] = "1";
    f.host.info["AutoInform/NameOfInformFile"] = "news.txt";
    f.host.info["AutoInform/SizeOfInformFile"] = "300";
    f.host.remoteSizes["http://site/up/news.txt"] = 310;
    EXPECT_EQ(6, DecisionChain(f.cycle, true));
    f.host.info["AutoInform/SizeOfInformFile"] = "1000";
    EXPECT_EQ(5, DecisionChain(f.cycle, true));
}

}  // namespace

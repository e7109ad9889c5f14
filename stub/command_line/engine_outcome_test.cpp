#include "stub/command_line/engine_outcome.h"

#include <gtest/gtest.h>

TEST(EngineOutcome, ProgramNameIsTheTrimmedTextBeforeTheStar) {
    EXPECT_EQ("Engine.exe", EngineProgramName("Engine.exe* /S"));
    EXPECT_EQ("Engine.exe", EngineProgramName(" Engine.exe *  /S"));
    EXPECT_EQ("setup\\Engine.exe", EngineProgramName("setup\\Engine.exe"));
    EXPECT_EQ("", EngineProgramName(" * /S"));
}

TEST(EngineOutcome, ShortcutsGoOnlyAfterASuccessAndOnlyWhenAsked) {
    const std::vector<Shortcut> shortcuts = {{"C:\\Menu\\Start.lnk", "1"},
                                             {"C:\\Menu\\Check.lnk", "0"}};
    EXPECT_EQ(std::vector<std::string>{"C:\\Menu\\Start.lnk"}, ShortcutsToDelete(true, shortcuts));
    EXPECT_TRUE(ShortcutsToDelete(false, shortcuts).empty());
    // A boolean of a profile file is true only for the value "1".
    for (const char* removal : {"01", " 1", "1x", "yes", ""})
        EXPECT_TRUE(ShortcutsToDelete(true, {{"C:\\Menu\\Start.lnk", removal}}).empty()) << removal;
    EXPECT_TRUE(ShortcutsToDelete(true, {{"", "1"}}).empty());
}

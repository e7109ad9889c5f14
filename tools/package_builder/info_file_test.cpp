#include "tools/package_builder/info_file.h"

#include <gtest/gtest.h>

#include "stub/channel/profile_text.h"

// Every edit keeps the rest of the file byte for byte, and the agents read back what was set.
TEST(InfoFile, EditsOneKeyAndKeepsEverythingElse) {
    const std::string file =
        "; the publisher's notes\r\n[NewSetup]\r\nVersionNew=121\r\nStamp=7\r\n\r\n"
        "[channel]\r\nserial = 4\r\n\r\n[General]\r\nAutoInform=0\r\n"
        "[Channel]\r\nSerial=99\r\n";
    const struct {
        const char* what;
        std::string edited;
        std::string expected;
    } cases[] = {
        {"a key replaced in the first section of its name",
         SetProfileValue(file, "Channel", "Serial", "5"),
         "; the publisher's notes\r\n[NewSetup]\r\nVersionNew=121\r\nStamp=7\r\n\r\n"
         "[channel]\r\nSerial=5\r\n\r\n[General]\r\nAutoInform=0\r\n[Channel]\r\nSerial=99\r\n"},
        {"a key added at the end of its section, before the blank line",
         SetProfileValue(file, "NewSetup", "SHA256OfUpdateFile", "ab"),
         "; the publisher's notes\r\n[NewSetup]\r\nVersionNew=121\r\nStamp=7\r\n"
         "SHA256OfUpdateFile=ab\r\n\r\n[channel]\r\nserial = 4\r\n\r\n[General]\r\nAutoInform=0\r\n"
         "[Channel]\r\nSerial=99\r\n"},
        {"a section added at the end", SetProfileValue(file, "Rollout", "Days", "7"),
         file + "[Rollout]\r\nDays=7\r\n"},
        {"a key removed", RemoveProfileValue(file, "CHANNEL", "Serial"),
         "; the publisher's notes\r\n[NewSetup]\r\nVersionNew=121\r\nStamp=7\r\n\r\n"
         "[channel]\r\n\r\n[General]\r\nAutoInform=0\r\n[Channel]\r\nSerial=99\r\n"},
        {"a missing key removed", RemoveProfileValue(file, "Rollout", "Halted"), file},
        {"line feeds alone, no last line end", SetProfileValue("[A]\nx=1", "A", "y", "2"),
         "[A]\nx=1\ny=2\n"},
        {"an empty file", SetProfileValue("", "Channel", "Serial", "1"),
         "[Channel]\r\nSerial=1\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.edited, c.expected) << c.what;

    std::string edited = file;
    for (const char* section : {"Channel", "Rollout", "NewSetup"})
        edited = SetProfileValue(edited, section, "Serial", section);
    for (const char* section : {"Channel", "Rollout", "NewSetup"})
        EXPECT_EQ(ProfileValue(edited, section, "Serial").value_or("?"), section);
}

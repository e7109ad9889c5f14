#include "stub/channel/profile_text.h"

#include <gtest/gtest.h>

// The values the system's profile functions read from the same bytes: the agent judges the signed
// file with this reader and then reads it through the system.
TEST(ProfileText, ReadsAsTheSystemReads) {
    const std::string file =
        "[NewSetup]\r\nVersionNew=121\r\n"
        "[channel]\r\n"
        "  serial  =  42 \r\n"
        "Product=\"Example Tool\"\r\n"
        "Empty=\r\n"
        ";Expires=2030-01-01T00:00:00Z\r\n"
        "Keys='a,b'\r\n"
        "Quoted=\"half\r\n"
        "Serial=43\r\n"
        "[Rollout]\r\nDays=7\r\n"
        "[Channel]\r\nExpires=2031-01-01T00:00:00Z\r\nSerial=44\r\n";
    const struct {
        const char* section;
        const char* key;
        const char* value;  // null: none
    } cases[] = {
        {"Channel", "Serial", "42"},             // sections and keys without regard to case
        {"CHANNEL", "SERIAL", "42"},             // the first of two keys of a name
        {"Channel", "Product", "Example Tool"},  // one pair of quotes taken off
        {"Channel", "Keys", "a,b"},
        {"Channel", "Quoted", "\"half"},
        {"Channel", "Empty", ""},
        {"Channel", "Expires", nullptr},  // only the first section of a name is read
        {"Channel", "Missing", nullptr},
        {"Rollout", "Days", "7"},
        {"NewSetup", "VersionNew", "121"},
        {"Nowhere", "Days", nullptr},
    };
    for (const auto& c : cases) {
        const auto value = ProfileValue(file, c.section, c.key);
        EXPECT_EQ(value.has_value(), c.value != nullptr) << c.section << "/" << c.key;
        if (value && c.value) {
            EXPECT_EQ(*value, c.value) << c.section << "/" << c.key;
        }
    }
    // Line feeds alone, and a last line without one.
    EXPECT_EQ(ProfileValue("[A]\nk=v\n[B]\nk=w", "B", "k").value_or("?"), "w");
}

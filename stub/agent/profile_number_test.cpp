#include "stub/agent/profile_number.h"

#include <gtest/gtest.h>

TEST(ProfileNumber, DecimalBetweenBlanksElseTheFallback) {
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"120", 120},   {"  -1 ", -1}, {"", 7},
        {"12x", 7},     {"0x10", 7},   {"99999999999999999999", 7},
        {"\t42\t", 42}, {"+5", 5},     {"9223372036854775807", INT64_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, ProfileNumberOf(c.text, 7)) << c.text;
}

// Moments of the update channel: UTC seconds since 1970-01-01, written the one way the signed
// information file carries them, "YYYY-MM-DDTHH:MM:SSZ", so that a publisher and its agents in any
// time zone mean the same moment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "stub/path_macros/local_time.h"

// Strictly the form above; false for anything else, a date that does not exist included.
bool ParseUtcTime(std::string_view text, int64_t* seconds);
std::string UtcTimeText(int64_t seconds);
// The seconds of a calendar time read from the system's UTC clock.
int64_t UtcSeconds(const LocalTime& utc);

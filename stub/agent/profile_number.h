// How the agent reads a number from a profile value.
#pragma once

#include <cstdint>
#include <string_view>

// A signed 64-bit decimal between blanks; `fallback` when empty, not a number or out of range.
int64_t ProfileNumberOf(std::string_view text, int64_t fallback);

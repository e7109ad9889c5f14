// A number written in full and nothing else: no sign, no spaces, no trailing text.
#pragma once

#include <charconv>
#include <string_view>

template <typename Number>
bool ParseWholeNumber(std::string_view text, Number* value, int base = 10) {
    const char* end = text.data() + text.size();
    Number parsed{};
    const auto [ptr, ec] = std::from_chars(text.data(), end, parsed, base);
    if (text.empty() || ec != std::errc() || ptr != end) return false;
    *value = parsed;
    return true;
}

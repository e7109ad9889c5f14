#include "stub/agent/profile_number.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "stub/command_line/text_search.h"

int64_t ProfileNumberOf(std::string_view text, int64_t fallback) {
    const std::string trimmed(TrimBlanks(text));
    if (trimmed.empty()) return fallback;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(trimmed.c_str(), &end, 10);
    return (errno != 0 || end == trimmed.c_str() || *end != '\0') ? fallback : value;
}

#include "stub/channel/profile_text.h"

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string_view TrimProfileText(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool IsProfileSection(std::string_view line) {
    line = TrimProfileText(line);
    return !line.empty() && line.front() == '[';
}

bool IsProfileSectionNamed(std::string_view line, std::string_view name) {
    line = TrimProfileText(line);
    const size_t close = line.find(']');
    return IsProfileSection(line) && close != std::string_view::npos &&
           SameNoCase(TrimProfileText(line.substr(1, close - 1)), name);
}

bool IsProfileKeyNamed(std::string_view line, std::string_view key) {
    const size_t eq = line.find('=');
    return !IsProfileSection(line) && eq != std::string_view::npos &&
           SameNoCase(TrimProfileText(line.substr(0, eq)), key);
}

std::optional<std::string> ProfileValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
    bool inSection = false;
    bool seenSection = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = TrimProfileText(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (IsProfileSection(line)) {
            // Only the first section of a name counts.
            if (inSection) return std::nullopt;
            inSection = !seenSection && IsProfileSectionNamed(line, section);
            seenSection = seenSection || inSection;
            continue;
        }
        if (!inSection || line.empty() || line.front() == ';' || !IsProfileKeyNamed(line, key))
            continue;
        std::string_view value = TrimProfileText(line.substr(line.find('=') + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

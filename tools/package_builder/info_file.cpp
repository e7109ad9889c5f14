#include "tools/package_builder/info_file.h"

#include <vector>

#include "stub/channel/profile_text.h"

namespace {

// The file's lines, each with its own line ending.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const size_t size = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return lines;
}

// Where the section's first occurrence begins (its header line) and ends (the next header).
struct Span {
    size_t header = 0, end = 0;
    bool found = false;
};
Span FindSection(const std::vector<std::string_view>& lines, std::string_view section) {
    Span span;
    for (size_t i = 0; i < lines.size() && !span.found; ++i)
        if (IsProfileSectionNamed(lines[i], section)) span = {i, i + 1, true};
    while (span.found && span.end < lines.size() && !IsProfileSection(lines[span.end])) ++span.end;
    return span;
}

std::string Join(const std::vector<std::string_view>& lines) {
    std::string text;
    for (std::string_view line : lines) text += line;
    return text;
}

}  // namespace

std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value) {
    const std::string eol = text.find('\n') == std::string_view::npos ||
                                    (text.find('\n') > 0 && text[text.find('\n') - 1] == '\r')
                                ? "\r\n"
                                : "\n";
    std::vector<std::string_view> lines = Lines(text);
    const std::string line = std::string(key) + "=" + std::string(value) + eol;
    std::string unended;
    if (!lines.empty() && lines.back().back() != '\n') {
        unended = std::string(lines.back()) + eol;
        lines.back() = unended;
    }
    const Span span = FindSection(lines, section);
    if (!span.found) {
        const std::string header = "[" + std::string(section) + "]" + eol;
        lines.push_back(header);
        lines.push_back(line);
        return Join(lines);
    }
    for (size_t i = span.header + 1; i < span.end; ++i)
        if (IsProfileKeyNamed(lines[i], key)) {
            lines[i] = line;
            return Join(lines);
        }
    // After the section's last line that holds something, before blank lines that part it from
    // the next.
    size_t at = span.end;
    while (at > span.header + 1 && TrimProfileText(lines[at - 1]).empty()) --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
    return Join(lines);
}

std::string RemoveProfileValue(std::string_view text, std::string_view section,
                               std::string_view key) {
    std::vector<std::string_view> lines = Lines(text);
    const Span span = FindSection(lines, section);
    std::vector<std::string_view> kept;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!(span.found && i > span.header && i < span.end && IsProfileKeyNamed(lines[i], key)))
            kept.push_back(lines[i]);
    return Join(kept);
}

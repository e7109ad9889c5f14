// A value of a Windows profile file read from its bytes the way the system's profile functions
// read the file once it is written: the first section of the name, the first key of the name in
// it (both without regard to case), the value trimmed and freed of one pair of surrounding
// quotes. The agent judges the signed bytes with this, and later reads the same keys through the
// system, so both must see the same values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// None when the section or the key is missing.
std::optional<std::string> ProfileValue(std::string_view text, std::string_view section,
                                        std::string_view key);

// The pieces of that reading, for tools that edit such a file and must find the same lines: a
// line that opens a section, one that opens the section of `name`, one that sets `key`.
std::string_view TrimProfileText(std::string_view text);
bool IsProfileSection(std::string_view line);
bool IsProfileSectionNamed(std::string_view line, std::string_view name);
bool IsProfileKeyNamed(std::string_view line, std::string_view key);

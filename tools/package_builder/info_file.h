// Edits of an information file as its publisher keeps it: one key of one section set or removed,
// every other byte kept. The file is read back as the agents read it (the first section of a
// name, the first key of a name in it).
#pragma once

#include <string>
#include <string_view>

// Replaces the key's first line in the section's first occurrence, or adds the line at the end of
// that section, or the section at the end of the file. Lines end as the file's first line does
// (CR LF when it has none).
std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value);
// Removes every line of the key from the section's first occurrence.
std::string RemoveProfileValue(std::string_view text, std::string_view section,
                               std::string_view key);

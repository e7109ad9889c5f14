// File access for the lab. Every write goes to a temporary file beside the target and is renamed
// over it (lab_directory.h), so an interrupted run never leaves a half-written lab behind.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace emu {

bool ReadWholeFile(const std::filesystem::path& path, std::string* contents);
// The directory must exist; the file is replaced as LabDirectory::Write does.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view contents);
// The entries of a directory, "." and ".." left out. False, with nothing listed, when the listing
// fails at its start or part way.
bool ListDirectory(const std::filesystem::path& dir,
                   std::vector<std::filesystem::directory_entry>* entries);
// Rewrites the given keys of a description file in place, keeping every other line.
bool UpdateKeysInFile(const std::filesystem::path& path,
                      const std::vector<std::pair<std::string_view, std::string>>& values);

}  // namespace emu

// Temporary files that a killed run leaves beside the files it was replacing
// ("<name>.tmp.<pid>", see lab_files.h). Nothing else would ever remove them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace emu {

// The writer's process id of a temporary file name; none for any other name.
std::optional<pid_t> TemporaryFileOwner(std::string_view name);

// Removes, anywhere in the lab, the temporary files whose writer is no longer alive. Files of this
// process and of live processes (another run still writing) are kept.
void RemoveStaleTemporaryFiles(const std::filesystem::path& root);

}  // namespace emu

// One package from archive to engine: extracted into a directory, its engine started and waited
// for, its exit code taken over.
#pragma once

#include <string>

#include "stub/package/file_reader.h"

// Extracts `archive` into `directory` and runs its engine; true when the engine signalled
// success by deleting its atom.
bool ExtractAndRun(std::string directory, const std::string& archive, const std::string& agentName,
                   const std::string& parameters, bool foreground);
// The same for a package opened and checked before (`archive` names it): every read of its first
// disk goes through `package`, so what runs is what was checked.
bool ExtractAndRun(std::string directory, FileReader& package, const std::string& archive,
                   const std::string& agentName, const std::string& parameters, bool foreground);

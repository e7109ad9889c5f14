// One package from archive to engine: extracted into a directory, its engine started and waited
// for, its exit code taken over.
#pragma once

#include <string>

// Extracts `archive` into `directory` and runs its engine; true when the engine signalled
// success by deleting its atom.
bool ExtractAndRun(std::string directory, const std::string& archive, const std::string& agentName,
                   const std::string& parameters, bool foreground);

// The installer engine of an extracted package: started with its hand-over (its command line, a
// global atom, a thread id it names its dialog class after), waited for with its lingering dialog,
// its exit code taken as the stub's.
#pragma once

#include <string>

// Starts the engine `runName` names in `directory` and waits for it; true when it signalled
// success by deleting its atom.
bool RunEngine(const std::string& directory, const std::string& runName,
               const std::string& parameters, bool foreground);

// The shortcuts an installed package records in its original file beside the stub, read before
// the engine can rewrite that file, and removed after it as the information file asks.
#pragma once

#include <vector>

#include "stub/command_line/engine_outcome.h"

// "StartUpLink" and "CheckforNewUpdateLink" of section "UnInstall" of the original file.
std::vector<Shortcut> ReadShortcuts();
// Deletes the shortcut files ShortcutsToDelete names, where they exist.
void RemoveShortcuts(std::vector<Shortcut> shortcuts, bool engineSucceeded);

// What follows the installer engine's run: it succeeded when it deleted its atom, and only then
// are the shortcuts removed that the information file asks to remove.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The engine's file name: the trimmed text before the run name's '*'.
std::string EngineProgramName(std::string_view runName);

// A shortcut an installed package records ("StartUpLink" or "CheckforNewUpdateLink" of section
// "UnInstall" of its original file) and the information file's "RemoveStartUpShortcut" or
// "RemoveCheckForNewUpdateShortcut" of section "NewSetup" for it.
struct Shortcut {
    std::string link;
    std::string removal;
};
// The shortcut files to delete: after a successful engine, those whose removal is the boolean
// "1" and that name a file.
std::vector<std::string> ShortcutsToDelete(bool engineSucceeded,
                                           const std::vector<Shortcut>& shortcuts);

#include "stub/command_line/engine_outcome.h"

#include "stub/command_line/text_search.h"

std::string EngineProgramName(std::string_view runName) {
    return std::string(TrimBlanks(runName.substr(0, runName.find('*'))));
}

std::vector<std::string> ShortcutsToDelete(bool engineSucceeded,
                                           const std::vector<Shortcut>& shortcuts) {
    std::vector<std::string> links;
    if (!engineSucceeded) return links;
    for (const Shortcut& shortcut : shortcuts)
        if (shortcut.removal == "1" && !shortcut.link.empty()) links.push_back(shortcut.link);
    return links;
}

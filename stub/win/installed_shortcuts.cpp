#include "stub/win/installed_shortcuts.h"

#include <windows.h>

#include <iterator>

#include "stub/agent/agent_identity.h"
#include "stub/win/profile_files.h"
#include "stub/win/stub_process.h"
#include "stub/win/win_files.h"

namespace {

// Each shortcut's key in section "UnInstall" of the original file and the key of section
// "NewSetup" of the information file that asks for its removal.
struct ShortcutKeys {
    const char* link;
    const char* removal;
};
constexpr ShortcutKeys kShortcutKeys[] = {
    {"StartUpLink", "RemoveStartUpShortcut"},
    {"CheckforNewUpdateLink", "RemoveCheckForNewUpdateShortcut"},
};

// The agent's files beside the stub, named by the stub's own package.
AgentIdentity OwnFiles() {
    const StubProcess& stub = Stub();
    return IdentityOf(*stub.ownInfo, stub.stubPath, stub.parameters, 0, 0);
}

}  // namespace

std::vector<Shortcut> ReadShortcuts() {
    const std::string original = OriginalFilePath(OwnFiles());
    std::vector<Shortcut> shortcuts;
    for (const ShortcutKeys& keys : kShortcutKeys)
        shortcuts.push_back({ProfileText(original, "UnInstall", keys.link), ""});
    return shortcuts;
}

void RemoveShortcuts(std::vector<Shortcut> shortcuts, bool engineSucceeded) {
    const std::string info = InfoFilePath(OwnFiles());
    for (size_t i = 0; i < shortcuts.size() && i < std::size(kShortcutKeys); ++i)
        shortcuts[i].removal = ProfileText(info, "NewSetup", kShortcutKeys[i].removal);
    for (const std::string& link : ShortcutsToDelete(engineSucceeded, shortcuts))
        if (IsExistingFile(link)) DeleteFileA(link.c_str());
}

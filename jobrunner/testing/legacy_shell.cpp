// A command interpreter of the old kind for COMSPEC: it hands "/c command" to the system's
// cmd.exe but answers 1, not 9009, when the command cannot be found.
#include <windows.h>

#include <string>

#include "common/win_process.h"

int main() {
    std::string line = GetCommandLineA();
    const size_t switchAt = line.find(" /c ");
    if (switchAt == std::string::npos) return 2;
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    ProcessStart start;
    start.commandLine = std::string("\"") + system + "\\cmd.exe\"" + line.substr(switchAt);
    start.inheritHandles = true;
    const StartedProcess process = StartProcess(start);
    if (!process) return 3;
    const DWORD code = WaitForExitCode(process.process.get());
    return code == 9009 ? 1 : static_cast<int>(code);
}

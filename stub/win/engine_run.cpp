#include "stub/win/engine_run.h"

#include <windows.h>

#include "common/win_process.h"
#include "stub/command_line/engine_command.h"
#include "stub/command_line/engine_outcome.h"
#include "stub/win/pump.h"
#include "stub/win/stub_process.h"
#include "stub/win/trace.h"
#include "stub/win/win_files.h"

namespace {

// The engine's first window has a second to take over from the stub's; afterwards the desktop
// has one to settle before the stub goes on.
constexpr DWORD kHandOverMs = 1000;
constexpr DWORD kProcessCheckMs = 500;
constexpr DWORD kDialogCheckMs = 100;

std::string Pid() {
    return std::to_string(GetCurrentProcessId());
}

}  // namespace

bool RunEngine(const std::string& directory, const std::string& runName,
               const std::string& parameters, bool foreground) {
    StubProcess& stub = Stub();
    const std::string tid = "_" + std::to_string(GetCurrentThreadId());
    const std::string command =
        EngineCommand({runName, parameters, directory, tid, stub.stubPath, stub.agentMode});
    TraceLine(Pid() + " ==== WinExec(Engine.exe) >>" + command + "<<");
    const std::string atomName = kEngineAtomPrefix + tid;
    GlobalAddAtomA(atomName.c_str());

    ProcessStart start;
    // The program is named apart from its command line, so a space in the temporary path cannot
    // make the system guess at it.
    start.program = directory + "\\" + EngineProgramName(runName);
    start.commandLine = command;
    start.show = foreground ? SW_SHOW : SW_HIDE;
    const StartedProcess engine = StartProcess(start);
    if (!engine) TraceLine(Pid() + " Engine not started: " + LastErrorText(engine.error));
    if (stub.mainWindow) ShowWindow(stub.mainWindow, SW_HIDE);
    PumpWait(kHandOverMs);
    if (engine) {
        DWORD code = STILL_ACTIVE;
        while (GetExitCodeProcess(engine.process.get(), &code) && code == STILL_ACTIVE)
            PumpWait(kProcessCheckMs);
        stub.exitCode = code;
    }
    const std::string dialogClass = kEngineDialogClassPrefix + tid;
    while (FindWindowA(dialogClass.c_str(), nullptr)) PumpMessages(kDialogCheckMs);
    PumpWait(kHandOverMs);

    const ATOM atom = GlobalFindAtomA(atomName.c_str());
    if (atom) GlobalDeleteAtom(atom);
    return atom == 0;
}

// WyvernStub: the program at the front of a self-extracting package. It checks and extracts the
// package appended to it and starts the installer engine inside; an installed copy acts as the
// auto-update agent.
#include <windows.h>

#include <string>

#include "common/win_handles.h"
#include "stub/agent/agent_start.h"
#include "stub/command_line/command_line.h"
#include "stub/command_line/engine_command.h"
#include "stub/package/language_choice.h"
#include "stub/win/main_window.h"
#include "stub/win/start_program.h"
#include "stub/win/stub_process.h"
#include "stub/win/system_libraries.h"
#include "stub/win/temp_dirs.h"
#include "stub/win/trace.h"
#include "stub/win/windows_agent.h"

namespace {

std::string Pid() {
    return std::to_string(GetCurrentProcessId());
}

std::string ModulePath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Schedules the deletion of this executable (and its directory) once it has exited.
void DeleteMySelf(bool removeDirectory) {
    char temp[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH) return;
    const std::string directory(temp, length);
    const std::string script = directory + "_DEL_ME_.BAT";
    const std::string text = DeleteScriptText(Stub().stubPath, script, removeDirectory);
    SetCurrentDirectoryA(directory.c_str());
    {
        const UniqueHandle file(CreateFileA(script.c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return;
        DWORD written = 0;
        WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }  // closed before the script runs
    WinExec(script.c_str(), SW_HIDE);
}

// A spanned package started from its first medium runs on from a temporary copy, so the medium
// can be changed while it extracts.
void RelaunchFromCopy() {
    StubProcess& stub = Stub();
    const std::string copy = SetupDir() + "\\Y_" + StubFileName();
    CopyFileA(stub.stubPath.c_str(), copy.c_str(), FALSE);
    const std::string command = RelaunchCommandLine(copy, stub.parameters, stub.stubPath);
    TraceLine(Pid() + " ==== Relaunch >>" + command + "<<");
    // The copy's path goes unquoted on its command line; naming the program apart keeps a space
    // in the temporary path from misleading the system.
    StartProgram(copy, command, SW_HIDE);
}

void DoRunStubWin() {
    StubProcess& stub = Stub();
    const AgentContext* agent = RunningAgent();
    const AgentRole role = agent ? agent->Role() : AgentRole::kNone;
    AgentLog("DoRunStubWin() --- Start");
    stub.windowClassName = WindowClassName(stub.stubPath, stub.agentMode);
    const bool xRunning = agent && XAgentIsRunning(*agent);
    AgentLog(std::string("X_ExeIsRunning=") + TrueFalse(xRunning));
    AgentLog(std::string("ThisIs_Plain_AutoUpdate_Exe=") + TrueFalse(role == AgentRole::kPlain));
    AgentLog(std::string("ThisIs_X_AutoUpdate_Exe=") + TrueFalse(role == AgentRole::kX));
    if (!FindWindowA(stub.windowClassName.c_str(), nullptr)) {
        const int64_t spanLevel = StubSwitchNumber("/SpanCdLvl=", 1);
        if (role == AgentRole::kPlain) {
            CreateAndRun_X_Exe(*agent);
        } else if (role == AgentRole::kX) {
            AgentLog("CheckTestMode");
            StartXAgent(*agent);
            AgentLog("WinMain");
            wyvern::WinMain();
            AgentLog("DeleteMySelf");
            DeleteMySelf(false);
        } else if (stub.ownInfo->RelaunchFromCopy() && spanLevel == 1) {
            RelaunchFromCopy();
        } else {
            wyvern::WinMain();
            if (spanLevel == 2) DeleteMySelf(true);
        }
    }
    if (role == AgentRole::kPlain) HandleParamOK(*agent, xRunning);
    AgentLog("DoRunStubWin() --- End");
}

void StubMain() {
    StubProcess& stub = Stub();
    stub.stubPath = ModulePath();
    stub.rawCommandLine = GetCommandLineA();
    stub.parameters = ParameterText(stub.rawCommandLine, stub.stubPath);
    TraceLine(Pid() + " ==== STUB START ====> " + stub.rawCommandLine + "<");
    stub.ownInfo = LoadPackageInfo(stub.stubPath);
    stub.agentMode = stub.ownInfo->IsAgent();
    MakeAgent();
    AgentLog("");
    AgentLog("");
    AgentLog("=== START === " + stub.stubPath);
    AgentLog("CommandLine=" + stub.rawCommandLine);
    AgentLog("Agent Version=" + StubFileVersion());
    TraceLine(Pid() + " ==== ThisIs_AutoUpdateProg=" + TrueFalse(stub.agentMode));
    DoRunStubWin();
    TraceLine(Pid() + " ==== STUB END ====> " + stub.rawCommandLine + "<");
    TraceLine();
    AgentLog("=== EXIT === " + stub.stubPath);
    AgentLog("");
    stub.ownInfo.reset();
    ExitProcess(stub.exitCode);
}

}  // namespace

int main() {
    // Before anything is loaded by name: a planted DLL beside a downloaded stub stays unused.
    RestrictLibrarySearch();
    TraceStart();
    LoadStartupLibraries();
    ProcessLanguage().SetPrimaryLanguage(PrimaryLanguageOf(GetThreadLocale()));
    StubMain();
    return 0;
}

#include "common/win_process.h"

std::optional<std::string> EnvironmentValue(const std::string& name) {
    // Asked for its size first: a value has no length limit of its own.
    const DWORD needed = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::string value(needed, '\0');
    const DWORD length = GetEnvironmentVariableA(name.c_str(), value.data(), needed);
    value.resize(length < needed ? length : 0);
    return value;
}

StartedProcess StartProcess(const ProcessStart& start) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (start.show) {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = *start.show;
    }
    if (start.input || start.output || start.error) {
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = start.input.value_or(nullptr);
        startup.hStdOutput = start.output.value_or(nullptr);
        startup.hStdError = start.error.value_or(nullptr);
    }
    // The system may write into the command line, so it gets a copy it can own.
    std::string command = start.commandLine;
    std::string environment = start.environment;
    PROCESS_INFORMATION info{};
    StartedProcess started;
    if (!CreateProcessA(start.program.empty() ? nullptr : start.program.c_str(), command.data(),
                        nullptr, nullptr, start.inheritHandles, start.creationFlags,
                        environment.empty() ? nullptr : environment.data(),
                        start.workingDirectory.empty() ? nullptr : start.workingDirectory.c_str(),
                        &startup, &info)) {
        started.error = GetLastError();
        return started;
    }
    started.process.reset(info.hProcess);
    started.thread.reset(info.hThread);
    started.id = info.dwProcessId;
    return started;
}

DWORD WaitForExitCode(HANDLE process, DWORD milliseconds) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &code);
    return code;
}

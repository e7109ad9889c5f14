// Starting a program: the one place that asks the system for a new process, handing back its
// handles owned.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "common/win_handles.h"

struct ProcessStart {
    std::string program;  // empty: the command line's first word names it
    std::string commandLine;
    std::string workingDirectory;  // empty: this process's
    std::string environment;       // a block of "name=value" strings, each and the end NUL-ended;
                                   // empty: this process's environment
    bool inheritHandles = false;
    DWORD creationFlags = 0;
    std::optional<WORD> show;  // how the first window shows; none: as the program asks
    // Given together: the standard handles (inheritHandles must be set for them to reach it).
    std::optional<HANDLE> input, output, error;
};

struct StartedProcess {
    UniqueHandle process;
    UniqueHandle thread;
    DWORD id = 0;
    DWORD error = 0;  // the system's error when it did not start
    explicit operator bool() const { return static_cast<bool>(process); }
};

StartedProcess StartProcess(const ProcessStart& start);

// The process environment's value, read whole whatever its length, or nothing when the variable
// is not set.
std::optional<std::string> EnvironmentValue(const std::string& name);

// Waits for the process to end and answers its exit code (STILL_ACTIVE on a failed wait).
DWORD WaitForExitCode(HANDLE process, DWORD milliseconds = INFINITE);

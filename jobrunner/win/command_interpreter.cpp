#include "jobrunner/win/command_interpreter.h"

#include <cstdio>

#include "common/win_process.h"

InterpreterRun RunThroughInterpreter(const std::string& command) {
    // As the C runtime's system() does when COMSPEC is not set.
    const std::string interpreter = EnvironmentValue("COMSPEC").value_or("cmd.exe");
    // Console lines written so far come before the command's own output.
    std::fflush(stdout);

    ProcessStart start;
    start.commandLine = "\"" + interpreter + "\" /c " + command;
    start.inheritHandles = true;
    const StartedProcess process = StartProcess(start);
    InterpreterRun run;
    if (!process) {
        run.error = process.error;
        return run;
    }
    run.started = true;
    run.code = static_cast<int32_t>(WaitForExitCode(process.process.get()));
    return run;
}

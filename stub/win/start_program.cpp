#include "stub/win/start_program.h"

#include "common/win_process.h"

DWORD StartProgram(const std::string& program, const std::string& commandLine, WORD show) {
    ProcessStart start;
    start.program = program;
    start.commandLine = commandLine;
    start.show = show;
    const StartedProcess started = StartProcess(start);
    return started ? 0 : (started.error ? started.error : ERROR_GEN_FAILURE);
}

LocalTime LocalNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

#include "stub/win/start_program.h"

#include "common/win_process.h"

bool StartProgram(const std::string& program, const std::string& commandLine, WORD show) {
    ProcessStart start;
    start.program = program;
    start.commandLine = commandLine;
    start.show = show;
    return static_cast<bool>(StartProcess(start));
}

LocalTime LocalNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

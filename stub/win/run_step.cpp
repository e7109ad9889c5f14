#include "stub/win/run_step.h"

#include "stub/command_line/command_line.h"
#include "stub/win/extract_and_run.h"
#include "stub/win/stub_process.h"
#include "stub/win/temp_dirs.h"
#include "stub/win/web_install.h"

void RunStep() {
    StubProcess& stub = Stub();
    if (stub.mainWindow) KillTimer(stub.mainWindow, 1);
    const TGFileInfo& info = *stub.ownInfo;
    const std::string agentName = info.MakeAgentCopy() ? info.AgentExeName() : std::string();
    if (info.WebInstall()) {
        RunWebInstall(agentName);
    } else {
        const std::string archive =
            HasStubSwitch("/SpanDiskFName1=") ? StubSwitchValue("/SpanDiskFName1=") : stub.stubPath;
        ExtractAndRun(SetupDir(), archive, agentName, stub.parameters,
                      !HiddenRun(stub.parameters, info.RunHidden()));
    }
    RemoveTree(SetupDir(), true);
    PostQuitMessage(0);
}

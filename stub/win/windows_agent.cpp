#include "stub/win/windows_agent.h"

#include <windows.h>

#include <memory>

#include "stub/win/stub_process.h"
#include "stub/win/windows_agent_host.h"

namespace {

struct WindowsAgent {
    explicit WindowsAgent(AgentIdentity self) : context(host, vars, std::move(self)) {}
    WindowsAgentHost host;
    CycleVariables vars;
    AgentContext context;
};

std::unique_ptr<WindowsAgent>& TheAgent() {
    static std::unique_ptr<WindowsAgent> agent;
    return agent;
}

}  // namespace

void MakeAgent() {
    const StubProcess& stub = Stub();
    if (!stub.ownInfo || !stub.ownInfo->IsAgent()) return;
    TheAgent() =
        std::make_unique<WindowsAgent>(IdentityOf(*stub.ownInfo, stub.stubPath, stub.parameters,
                                                  GetCurrentProcessId(), GetCurrentThreadId()));
}

const AgentContext* RunningAgent() {
    return TheAgent() ? &TheAgent()->context : nullptr;
}

void AgentLog(const std::string& line) {
    if (const AgentContext* agent = RunningAgent()) agent->Log(line);
}

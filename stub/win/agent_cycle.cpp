#include "stub/win/agent_cycle.h"

#include "stub/agent/cycle_tick.h"
#include "stub/win/agent_control.h"
#include "stub/win/windows_agent_host.h"

void AgentCycleTick() {
    WindowsAgentHost host;
    CycleTick(CycleContext(host, Agent()));
}

// The auto-update agent of this process, in agent mode: the portable agent over the Win32 host,
// made once at start. The window procedure hands it its ticks and control messages; the Win32
// layer never touches the agent's variables itself.
#pragma once

#include <string>

#include "stub/agent/agent_context.h"

// Makes the agent when the own package is an agent's; from then on RunningAgent answers it.
void MakeAgent();
// Null unless this process is an agent.
const AgentContext* RunningAgent();
// A line of the agent log, written only in agent mode with the package's AgentLog flag.
void AgentLog(const std::string& line);

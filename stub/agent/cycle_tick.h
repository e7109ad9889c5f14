// The per-second tick of the X_ agent's update cycle.
#pragma once

#include "stub/agent/agent_context.h"

// One timer tick: a requested information download, or the count towards the next shot and the
// shot when it is due. A tick that arrives while another runs does nothing.
void CycleTick(const AgentContext& cycle);

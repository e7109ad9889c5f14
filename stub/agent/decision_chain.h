// Whether the information file a probe fetched offers an update this agent should take: the
// decision chain over both profile files, with the size of the offered file asked for last.
#pragma once

#include "stub/agent/agent_context.h"

// The step the chain reaches (kChainPassed when every test passes), traced and logged.
int DecisionChain(const AgentContext& cycle, bool infoDownloaded);

// One shot of the cycle: the probe of the update site, the decision and what follows it, with the
// check question that may precede it and the agent's restart after an update.
#pragma once

#include "stub/agent/agent_context.h"

// The interactive check's question; true on "Yes".
bool CheckQuestion(const AgentContext& cycle);
void Shot(const AgentContext& cycle);
// Starts the plain agent to replace this X_ agent, unless it is about to stop anyway.
void RestartAgent(const AgentContext& cycle);

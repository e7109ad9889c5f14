// The X_ agent's side of its control protocol: wm_ShutDown stores a stop code, wm_LocalMsg
// registers a peer window and tells it how to reach the agent, wm_AgentMsg runs one command of the
// table and answers its result.
#pragma once

#include <cstdint>

#include "stub/agent/agent_context.h"

// The agent's main window exists: peers are told it, and the agent ends through it.
void AgentWindowCreated(const AgentContext& agent, WindowId window);
// One of the three control messages; the result is what the window procedure answers (a
// command's value for wm_AgentMsg, else 0).
int64_t AgentControlMessage(const AgentContext& agent, unsigned message, uintptr_t wParam,
                            intptr_t lParam);
// The main window's message loop has ended: the peer hears code 43.
void AgentLoopEnded(const AgentContext& agent);

// The X_ agent's side of the control protocol: its variables, the control messages and the peer
// they register, the test-mode switch and the transient settings, and the agent log.
#pragma once

#include <windows.h>

#include <string>

#include "stub/win/agent_state.h"

AgentState& Agent();

// Applies a "|"-list of eight numbers to the transient settings; a missing or non-numeric item
// leaves its setting as it is.
void ApplyTransientList(const std::string& list);
// Test mode from the registry, read again at most every 30 s unless forced.
bool ReadTestMode(bool force);
// X_ agent: the registry's test-mode settings and the "/TRANSIENTx=" list it was started with.
void ReadTestModeSettings();
// The agent cycle's initial counter ("/SleepX=", stored negated).
void SetAgentInitialDelay(long long counter);

// A line of the agent log, written only in agent mode with AgentLog set.
void AgentLog(const std::string& line);

// The control messages wm_ShutDown (1123), wm_LocalMsg (1124) and wm_AgentMsg (1125).
LRESULT AgentControlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Sends a code to the registered peer window, if any.
void PostToPeer(WPARAM code, LPARAM value);

// How an agent copy starts. The plain agent makes and starts its X_ copy and forwards the requests
// on its command line to the running X_ agent as window messages; the X_ agent takes its test mode,
// the transient settings it was started with and its initial delay before its window opens.
#pragma once

#include <string>

#include "stub/agent/agent_context.h"

// A window of the X_ agent's class exists.
bool XAgentIsRunning(const AgentContext& agent);
// Makes and starts the X_ copy, and waits for its window when there are requests to forward.
void CreateAndRun_X_Exe(const AgentContext& agent);
// Forwards "/STOP=", "/WM_MSG=" and "/TEST=" to the X_ agent and applies "/TRANSIENTx=".
void HandleParamOK(const AgentContext& agent, bool xAgentWasRunning);
// The X_ agent before its window: the registry's test mode and "/TRANSIENTx=".
void StartXAgent(const AgentContext& agent);
// The cycle's initial counter from "/SleepX=", stored negated, when the main window opens.
void TakeStartDelay(const AgentContext& agent);
// Applies a "|"-list of eight numbers to the transient settings; a missing or non-numeric item
// leaves its setting as it is.
void ApplyTransientList(CycleVariables& vars, const std::string& list);

// The update: the questions the information file asks for, the download of the package, stopping
// the program it replaces, the installer engine, the report and the program's restart.
#pragma once

#include "stub/agent/agent_context.h"

// True when the installer engine succeeded; then the new version is recorded.
bool PerformAutoUpdate(const AgentContext& cycle);

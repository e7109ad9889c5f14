// Inform mode: instead of installing, the agent shows the news of an update from an inform file.
#pragma once

#include "stub/agent/agent_context.h"

// Fetches the inform file and shows its text in the inform dialog; true when it was shown, and
// then the offered version counts as installed so that the news is not shown again.
bool PerformAutoInform(const AgentContext& cycle);

// The X_ agent's update cycle on Windows: its timer tick over the Win32 host.
#pragma once

// One timer tick of the agent's update cycle.
void AgentCycleTick();

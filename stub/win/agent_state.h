// The X_ agent's process-wide variables: the cycle's, and what only the Win32 layer keeps (the
// test-mode read's time and the registered peer).
#pragma once

#include <windows.h>

#include "stub/agent/cycle_variables.h"

struct AgentState : CycleVariables {
    ULONGLONG lastTestModeRead = 0;
    bool testModeRead = false;
    HWND peerWindow = nullptr;
    UINT peerMessage = 0;
};

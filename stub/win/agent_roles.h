// The roles an installed auto-update agent copy plays, told apart by the stub's file name.
#pragma once

#include <windows.h>

// Agent mode and the own file name equal to AgentExeName.
bool IsPlainAgent();
// Agent mode and the own file name equal to "X_" + AgentExeName.
bool IsXAgent();
// The window of class ".AutoUpdate.X_" + AgentExeName without its last extension, or null.
HWND XAgentWindow();
// That window exists.
bool XAgentIsRunning();

// Releases the library the download code holds.
void ReleaseDownloadLibrary();

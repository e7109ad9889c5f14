// Fetching one of the cycle's files as the user sees it: the trace and log lines, the main window
// and its status text, the fetch itself, the checks of what arrived, and the notice of a failure.
#pragma once

#include <memory>
#include <string>

#include "stub/agent/agent_context.h"

// Fetches `fileName` from `baseLocation` (a directory or a URL; the test source in test mode)
// into the agent directory; the information file goes to its own path. True on success; `error`
// says why not. A package or inform file is checked on one opening, which `opened` (when given)
// receives on success, so that its use reads what was checked.
bool DownloadCycleFile(const AgentContext& cycle, const std::string& baseLocation,
                       const std::string& fileName, CycleFileKind kind, std::string* error,
                       std::unique_ptr<FileReader>* opened = nullptr);

// Fetching one of the cycle's files: from a directory when the location is one, else over the
// internet, with the token check of packages and inform files and the notices the user sees.
#pragma once

#include <memory>
#include <string>

#include "stub/agent/cycle_context.h"

// Cycle files read whole from a directory; larger ones are copied.
inline constexpr uint64_t kMaxInMemoryBytes = 16u << 20;

// Fetches `fileName` from `baseLocation` (a directory or a URL; the test source in test mode)
// into the agent directory; the information file goes to its own path. True on success; `error`
// says why not. A package or inform file is checked on one opening, which `opened` (when given)
// receives on success, so that its use reads what was checked.
bool DownloadCycleFile(const CycleContext& cycle, const std::string& baseLocation,
                       const std::string& fileName, CycleFileKind kind, std::string* error,
                       std::unique_ptr<FileReader>* opened = nullptr);

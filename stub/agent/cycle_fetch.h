// Where a cycle file comes from: a file in a directory (a local or network path, or the test
// source in test mode), read or copied; else the update site over the internet.
#pragma once

#include <string>

#include "stub/agent/agent_context.h"

// Cycle files read whole from a directory; larger ones are copied.
inline constexpr uint64_t kMaxInMemoryBytes = 16u << 20;

struct CycleFetch {
    std::string location;  // where it was looked for last: base + "\" + name, or + "/" + name
    std::string content;   // the information file's bytes
    bool fetched = false;  // a package or inform file lies at its target in the agent directory
};

// Fetches `name` from `base`; the information file into memory, the others to `target`. `shown`:
// the main window shows the transfer. `error` is set by a failed download only.
CycleFetch FetchCycleFile(const AgentContext& cycle, const std::string& base,
                          const std::string& name, const std::string& target, CycleFileKind kind,
                          bool shown, std::string* error);

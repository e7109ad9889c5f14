// What the agent accepts of a fetched cycle file: the information file when it is no error page
// (and, in a signed channel, when its signature holds and it offers no older version); a package
// or inform file when it carries the agent's own update token (and, in a signed channel, the
// digest the information file names).
#pragma once

#include <memory>
#include <string>

#include "stub/agent/agent_context.h"

// The information file's `content` from `location`: written to its own path, where the control
// messages read it. True when it is taken; `error` says why not. An error text beginning with
// "3" is cleared afterwards, as it always was.
bool TakeInformation(const AgentContext& cycle, const std::string& location,
                     const std::string& name, const std::string& content, std::string* error);

// A package or inform file fetched to `target`, checked on one opening, which is returned; null
// when refused: the file is deleted, the user told and `error` says why. Nothing fetched fails the
// check too: a file left from an earlier run is not this one.
std::unique_ptr<FileReader> CheckAnnounced(const AgentContext& cycle, const std::string& location,
                                           const std::string& name, const std::string& target,
                                           CycleFileKind kind, bool fetched, std::string* error);

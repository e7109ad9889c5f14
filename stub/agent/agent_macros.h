// Path macros as the agent expands them: the machine's answers, with the installation's directories
// and the origin of this run laid over them.
#pragma once

#include <string>

#include "stub/agent/agent_context.h"

// `text` with every macro of the full set replaced; directories followed by more path get "\".
// The origin is "/OriginExe=" of the agent's command line, else its own executable.
std::string ExpandAgentMacros(const AgentContext& agent, const std::string& text,
                              const InstallDirectories& installation);

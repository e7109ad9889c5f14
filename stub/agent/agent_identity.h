// What an agent knows of itself from its start: its executable and command line, its process and
// thread, and what its own package says about the update channel. None of it changes while the
// process runs, so it is read once and handed to the agent as data.
#pragma once

#include <string>

class TGFileInfo;

struct AgentIdentity {
    std::string exePath;     // this executable
    std::string parameters;  // the parameter text of its command line
    unsigned long processId = 0;
    unsigned long threadId = 0;
    bool agentMode = false;  // IsAgent of its trailer
    bool agentLog = false;   // the package's AgentLog flag
    std::string updateUrl;
    std::string infoFileName;      // file-name part
    std::string originalFileName;  // the information file's name with ".original"
    std::string agentExeName;      // file-name part
    std::string updateToken;       // decoded
    std::string publisherKey;      // pinned in the package; empty: none
};

AgentIdentity IdentityOf(const TGFileInfo& ownPackage, std::string exePath, std::string parameters,
                         unsigned long processId, unsigned long threadId);

// The part an agent copy plays, told by its file name: AgentExeName is the plain agent that
// starts the X_ copy, "X_" + AgentExeName the long-running X_ agent.
enum class AgentRole { kNone, kPlain, kX };
AgentRole RoleOf(const AgentIdentity& self);

// The directory of the executable, without a trailing backslash.
std::string AgentDirectory(const AgentIdentity& self);
std::string OriginalFilePath(const AgentIdentity& self);
std::string InfoFilePath(const AgentIdentity& self);
// The plain agent's directory + "X_" + its file name.
std::string XAgentPath(const AgentIdentity& self);
// The class of the X_ agent's main window: ".AutoUpdate.X_" + AgentExeName without its extension.
std::string XAgentWindowClass(const AgentIdentity& self);
// The agent log beside the executable: "X_" + its name (unless it has it), extension ".log".
std::string AgentLogPath(const AgentIdentity& self);

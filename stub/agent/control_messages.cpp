#include "stub/agent/control_messages.h"

#include <algorithm>

namespace {

// The original file's getters and setters of the command table, by code.
struct FileKey {
    AgentCommand getCode;
    AgentCommand setCode;
    const char* key;
    const char* readableKey;  // written with the setter, or null
};
constexpr FileKey kFileKeys[] = {
    {AgentCommand::kProbeInterval, AgentCommand::kSetProbeInterval, "ProbeSecondsInterval",
     nullptr},
    {AgentCommand::kReAskInterval, AgentCommand::kSetReAskInterval, "ReAskSecondsInterval",
     nullptr},
    {AgentCommand::kProbeLast, AgentCommand::kSetProbeLast, "ProbeSecondsLast",
     "__ProbeSecondsLast"},
    {AgentCommand::kReAskLast, AgentCommand::kSetReAskLast, "ReAskSecondsLast",
     "__ReAskSecondsLast"},
};

bool Is(uintptr_t code, AgentCommand command) {
    return code == static_cast<uintptr_t>(command);
}

int64_t RunAgentCommand(const AgentContext& agent, uintptr_t code, intptr_t argument) {
    CycleVariables& vars = agent.vars;
    if (Is(code, AgentCommand::kVersionOriginal)) return agent.OriginalNumber("VersionOriginal");
    if (Is(code, AgentCommand::kVersionNew)) return agent.InfoNumber("NewSetup", "VersionNew");
    if (Is(code, AgentCommand::kCycleState)) return static_cast<int64_t>(vars.cycleState);
    for (const FileKey& entry : kFileKeys) {
        if (Is(code, entry.getCode)) return agent.OriginalNumber(entry.key);
        if (!Is(code, entry.setCode)) continue;
        if (entry.readableKey)
            agent.WriteOriginalTime(entry.key, entry.readableKey, argument);
        else
            agent.WriteOriginal(entry.key, std::to_string(argument));
        return 0;
    }
    constexpr auto kFirst = static_cast<uintptr_t>(AgentCommand::kSetTransientFirst);
    if (code >= kFirst && code <= static_cast<uintptr_t>(AgentCommand::kSetTransientLast)) {
        vars.transient[code - kFirst] = static_cast<uint8_t>(argument);
    } else if (Is(code, AgentCommand::kSetStopCode)) {
        vars.stopCode = argument;
    } else if (Is(code, AgentCommand::kPerformUpdateCycle)) {
        vars.cycleRequested = true;
        vars.tickCounter = std::max<int64_t>(vars.tickCounter, 1);
        if (argument == kInteractiveCheckArgument)
            vars.cycleMode = CycleMode::kInteractiveRequested;
    } else if (Is(code, AgentCommand::kDownloadInfoFile)) {
        vars.infoOnlyRequested = true;
    }
    return 0;
}

}  // namespace

void AgentWindowCreated(const AgentContext& agent, WindowId window) {
    agent.vars.window = window;
}

int64_t AgentControlMessage(const AgentContext& agent, unsigned message, uintptr_t wParam,
                            intptr_t lParam) {
    CycleVariables& vars = agent.vars;
    switch (message) {
        case kWmShutDown:
            vars.stopCode = static_cast<int64_t>(wParam);
            return 0;
        case kWmLocalMsg:
            vars.peerWindow = wParam;
            vars.peerMessage = static_cast<unsigned>(lParam);
            agent.PostToPeer(PeerCode::kAgentWindow, static_cast<intptr_t>(vars.window));
            agent.PostToPeer(PeerCode::kCommandMessage, kWmAgentMsg);
            return 0;
        case kWmAgentMsg:
            return RunAgentCommand(agent, wParam, lParam);
        default:
            return 0;
    }
}

void AgentLoopEnded(const AgentContext& agent) {
    agent.PostToPeer(PeerCode::kLoopEnded, 0);
}

#include "stub/agent/agent_start.h"

#include <algorithm>
#include <cstdlib>

#include "stub/package/delimited_list.h"

namespace {

// The X_ process is given 3 s to appear; once it runs, its window is waited for as
// long as it takes a loaded machine to make one, within a bound: a request posted before the
// window exists would be lost.
constexpr unsigned kStartCheckMs = 200;
constexpr unsigned kProcessAppearsMs = 3000;
constexpr unsigned kWindowWaitLimitMs = 60000;
constexpr int64_t kLongestStartWaitSeconds = 3600;

bool ParseDecimal(const std::string& text, long long* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 10);
    return end && *end == '\0';
}

// Decimal, 0 when not a number.
long long Number(const std::string& text) {
    long long value = 0;
    return ParseDecimal(text, &value) ? value : 0;
}

// The X_ agent's window, found by its class, which is exact even where the system adds windows of
// its own to the process; else the main window of the process running the X_ file.
void PostToXAgent(const AgentContext& agent, unsigned message, uintptr_t wParam, intptr_t lParam) {
    AgentHost& host = agent.host;
    WindowId window = host.WindowOfClass(XAgentWindowClass(agent.self));
    if (!window) window = host.MainWindowOf(XAgentPath(agent.self));
    if (window) host.PostToWindow(window, message, wParam, lParam);
}

void WaitForXAgentWindow(const AgentContext& agent) {
    for (unsigned waited = 0; !XAgentIsRunning(agent); waited += kStartCheckMs) {
        if (waited >= kWindowWaitLimitMs) return;
        if (waited >= kProcessAppearsMs && !agent.host.IsRunning(XAgentPath(agent.self))) return;
        agent.host.Wait(kStartCheckMs);
    }
}

}  // namespace

bool XAgentIsRunning(const AgentContext& agent) {
    return agent.host.WindowOfClass(XAgentWindowClass(agent.self)) != 0;
}

void CreateAndRun_X_Exe(const AgentContext& agent) {
    AgentHost& host = agent.host;
    agent.Log("CreateAndRun_X_Exe() --- Start");
    const std::string zz = agent.Switch("/_ZZ=");
    agent.Trace(" CreateAndRun_X_Exe-1 " + zz);
    if (!agent.self.agentMode) return;
    if (XAgentIsRunning(agent) && zz != "99") return;
    if (agent.Role() != AgentRole::kPlain) return;
    agent.Trace(" CreateAndRun_X_Exe-2");

    const int64_t wait = agent.SwitchNumber("/WAIT=", 0);
    agent.Log("Wait " + std::to_string(wait) + " SEC");
    if (wait > 0) host.Wait(static_cast<unsigned>(std::min(wait, kLongestStartWaitSeconds) * 1000));

    const std::string xFile = XAgentPath(agent.self);
    host.CopyLocalFile(agent.self.exePath, xFile);
    agent.Log("Create X_ File ");

    // Both are passed on when both are given.
    std::string extra;
    if (const std::string transient = agent.Switch("/TRANSIENT="); !transient.empty())
        extra += " /TRANSIENTx=" + transient;
    if (const std::string delay = agent.Switch("/DELAY="); !delay.empty())
        extra += " /SleepX=" + delay;
    agent.Log("WinExec: " + xFile + extra);
    // The X_ file is named apart from its (unquoted) command line.
    const std::string failure = host.StartProgram(xFile, xFile + extra, true);
    if (!failure.empty()) agent.Trace(" X_ agent not started: " + failure);

    // The forwarded requests need the X_ agent's window, not only its process.
    if (!agent.self.parameters.empty() && failure.empty()) WaitForXAgentWindow(agent);
    agent.Log("CreateAndRun_X_Exe() --- End");
}

void HandleParamOK(const AgentContext& agent, bool xAgentWasRunning) {
    agent.Log("HandleParamOK() --- Start");
    const std::string xFile = XAgentPath(agent.self);
    const bool exists = agent.host.IsFile(xFile);

    const int64_t stop = agent.SwitchNumber("/STOP=", -1);
    if (stop >= 0 && exists) {
        agent.Log("PostProcessMessage(wm_ShutDown) to: " + xFile);
        PostToXAgent(agent, kWmShutDown, static_cast<uintptr_t>(stop), 0);
    }
    if (const std::string peer = agent.Switch("/WM_MSG="); !peer.empty() && exists) {
        const std::string list = ":" + peer + ":";
        agent.Log("PostProcessMessage(wm_LocalMsg) to: " + xFile + " - " + list);
        const DelimitedList items(list);
        PostToXAgent(agent, kWmLocalMsg, static_cast<uintptr_t>(Number(items.ItemAt(0))),
                     static_cast<intptr_t>(Number(items.ItemAt(1))));
    }
    const int64_t test = agent.SwitchNumber("/TEST=", -1);
    if (test >= 0 && exists) {
        agent.Log("PostProcessMessage(wm_AgentMsg) to: " + xFile + " - AU_PerformUpdateCycle (" +
                  std::to_string(test) + ")");
        PostToXAgent(agent, kWmAgentMsg, static_cast<uintptr_t>(AgentCommand::kPerformUpdateCycle),
                     static_cast<intptr_t>(test));
        if (!xAgentWasRunning && test > 0) PostToXAgent(agent, kWmShutDown, 2, 0);
    }
    if (const std::string transient = agent.Switch("/TRANSIENTx="); !transient.empty())
        ApplyTransientList(agent.vars, transient);
    agent.Log("HandleParamOK() --- End");
}

void StartXAgent(const AgentContext& agent) {
    agent.ReadTestMode(true);
    // The plain agent passes its "/TRANSIENT=" list on; the X_ agent is the one that keeps it.
    if (const std::string list = agent.Switch("/TRANSIENTx="); !list.empty())
        ApplyTransientList(agent.vars, list);
    agent.Trace(std::string(" TestMode=") + TrueFalseText(agent.vars.testMode));
}

void TakeStartDelay(const AgentContext& agent) {
    if (agent.HasSwitch("/SleepX=")) {
        const int64_t sleep = agent.SwitchNumber("/SleepX=", -1);
        if (sleep >= 0) agent.vars.tickCounter = -sleep;
    }
}

void ApplyTransientList(CycleVariables& vars, const std::string& list) {
    const DelimitedList items(list);
    for (int i = 0; i < kTransientCount; ++i) {
        long long value = 0;
        if (ParseDecimal(items.ItemAt(static_cast<size_t>(i)), &value))
            vars.transient[i] = static_cast<uint8_t>(value);
    }
}

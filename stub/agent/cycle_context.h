// What every sequence of the update cycle works with: the host, the cycle variables and the keys of
// the two profile files as the cycle reads them.
#pragma once

#include <cstdint>
#include <string>

#include "stub/agent/agent_host.h"
#include "stub/agent/cycle_variables.h"

class CycleContext {
  public:
    CycleContext(AgentHost& host, CycleVariables& vars) : host(host), vars(vars) {}

    AgentHost& host;
    CycleVariables& vars;

    // Takes the registry's test-mode switch into the cycle variables.
    void ReadTestMode(bool force) const;
    bool Interactive() const { return vars.cycleMode == CycleMode::kInteractive; }
    // A trace line led by the process id.
    void Trace(const std::string& text) const;
    void Log(const std::string& line) const { host.Log(line); }
    int64_t NowSeconds() const;

    std::string Info(const char* section, const char* key) const;
    int64_t InfoNumber(const char* section, const char* key, int64_t fallback = 0) const;
    std::string Original(const char* section, const char* key, const char* fallback = "") const;
    int64_t OriginalNumber(const char* key) const;
    void WriteOriginal(const char* key, const std::string& value) const;
    // A time key of the original file and its readable twin.
    void WriteOriginalTime(const char* key, const char* readableKey, int64_t seconds) const;
    // A text of section "AutoUpdate".
    std::string Text(const char* key, const char* fallback = "") const;
    // A boolean of the information file, or its transient override.
    bool Setting(Transient which) const;
    // "InformMode": "AutoInform" of the information file is 1.
    bool InformMode() const;

    // Section "MsgBox": the boxes' and the status text's font.
    std::string FontName() const;
    int FontSize() const;
    int Charset() const;
    // A box of the family with the caption of its kind from section "MsgBox".
    bool Box(BoxKind kind, BoxOwnerCode owner, const std::string& text) const;

    void NotifyPeer(PeerCode code, PeerPhase phase) const;
    void SetState(CycleState state) const { vars.cycleState = state; }
};

// "TRUE" or "FALSE", as the traces and the agent log write a boolean.
inline const char* TrueFalseText(bool value) {
    return value ? "TRUE" : "FALSE";
}

// What every sequence of the agent works with: the host, the agent's variables, what it knows of
// itself, and the keys of its two profile files as the agent reads them.
#pragma once

#include <cstdint>
#include <string>

#include "stub/agent/agent_host.h"
#include "stub/agent/agent_identity.h"
#include "stub/agent/cycle_variables.h"

class AgentContext {
  public:
    AgentContext(AgentHost& host, CycleVariables& vars, AgentIdentity self)
        : host(host), vars(vars), self(std::move(self)) {}

    AgentHost& host;
    CycleVariables& vars;
    const AgentIdentity self;

    AgentRole Role() const { return RoleOf(self); }
    // A line of the agent log, written only in agent mode with the package's AgentLog flag.
    void Log(const std::string& line) const;
    // A trace line led by the process id.
    void Trace(const std::string& text) const;
    // Takes the registry's test-mode switch into the variables: read again at most every 30 s
    // unless forced.
    void ReadTestMode(bool force) const;
    bool Interactive() const { return vars.cycleMode == CycleMode::kInteractive; }
    int64_t NowSeconds() const;

    // A local file's first `limit` bytes (empty when it cannot be read) and its size (-1 then).
    std::string ReadFileHead(const std::string& path, uint64_t limit) const;
    int64_t FileSize(const std::string& path) const;

    // The switches of the agent's own command line.
    bool HasSwitch(const char* key) const;
    std::string Switch(const char* key) const;
    int64_t SwitchNumber(const char* key, int64_t fallback) const;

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

    // Posts to the registered peer window, when there is one.
    void PostToPeer(PeerCode code, intptr_t value) const;
    void NotifyPeer(PeerCode code, PeerPhase phase) const;
    void SetState(CycleState state) const { vars.cycleState = state; }
};

// "TRUE" or "FALSE", as the traces and the agent log write a boolean.
inline const char* TrueFalseText(bool value) {
    return value ? "TRUE" : "FALSE";
}

#include "stub/agent/cycle_tick.h"

#include "stub/agent/cycle_download.h"
#include "stub/agent/shot.h"
#include "stub/update/cycle_rules.h"

namespace {

void JustDownloadInfoFile(const AgentContext& cycle) {
    AgentHost& host = cycle.host;
    host.Trace("-------------- JustDownloadInfoFile ---------------");
    cycle.vars.infoOnlyRequested = false;
    cycle.NotifyPeer(PeerCode::kInfoDownload, PeerPhase::kStart);
    std::string error;
    DownloadCycleFile(cycle, cycle.self.updateUrl, cycle.self.infoFileName, CycleFileKind::kInfo,
                      &error);
    cycle.NotifyPeer(PeerCode::kInfoDownload, PeerPhase::kEnd);
}

void CountAndShoot(const AgentContext& cycle) {
    AgentHost& host = cycle.host;
    CycleVariables& vars = cycle.vars;
    host.SetBoxFont(cycle.FontName(), cycle.FontSize(), cycle.Charset());
    cycle.SetState(CycleState::kIdle);
    if (vars.cycleMode == CycleMode::kInteractiveRequested)
        vars.cycleMode = CycleMode::kInteractive;
    if (cycle.Interactive()) vars.tickCounter = 0;
    if (vars.stopCode == 0) host.EndMessageLoop();
    if (vars.stopCode >= 0) --vars.stopCode;
    ++vars.tickCounter;
    cycle.Trace(" AutoUpdateTimerCount=" + std::to_string(vars.tickCounter));
    if (vars.tickCounter <= 0) return;
    cycle.ReadTestMode(false);
    ShotInputs in;
    in.probingEnabled = vars.probingEnabled;
    in.cycleRequested = vars.cycleRequested;
    in.testMode = vars.testMode;
    in.probeInterval = cycle.OriginalNumber("ProbeSecondsInterval");
    in.probeLast = cycle.OriginalNumber("ProbeSecondsLast");
    in.now = cycle.NowSeconds();
    int status = ShotStatus(in);
    vars.cycleRequested = false;
    cycle.Trace(" ShotTimeStatus=" + std::to_string(status));
    if (status == 2) vars.probingEnabled = false;
    if (status > 0 && (cycle.Interactive() || vars.transient[kImmediateUpdate] == 1) &&
        !CheckQuestion(cycle))
        status = 0;
    if (status > 0) Shot(cycle);
    if (cycle.Interactive()) vars.cycleMode = CycleMode::kTimed;
}

}  // namespace

void CycleTick(const AgentContext& cycle) {
    CycleVariables& vars = cycle.vars;
    if (vars.busy) return;
    vars.busy = true;
    if (vars.infoOnlyRequested)
        JustDownloadInfoFile(cycle);
    else
        CountAndShoot(cycle);
    cycle.SetState(CycleState::kIdle);
    vars.busy = false;
}

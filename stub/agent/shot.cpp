#include "stub/agent/shot.h"

#include "stub/agent/auto_inform.h"
#include "stub/agent/auto_update.h"
#include "stub/agent/cycle_download.h"
#include "stub/agent/decision_chain.h"
#include "stub/agent/signed_download.h"
#include "stub/update/cycle_rules.h"

namespace {

// With the "DVX" environment variable set to it, the chain's step joins the no-update notice.
constexpr char kDeveloperCode[] = "731";

// An interactive check that found nothing to do says why.
void TellWhyNot(const AgentContext& cycle, int step, const std::string& error) {
    std::string connectionError;
    const bool connected = cycle.host.IsConnected(&connectionError);
    cycle.Trace(std::string(" TestMode=") + TrueFalseText(cycle.vars.testMode) +
                " InternetConnected=" + TrueFalseText(connected));
    if (!cycle.vars.testMode && !connected) {
        std::string text = cycle.Text("s2");
        if (!connectionError.empty()) text += "<P><P>" + connectionError;
        cycle.Box(BoxKind::kError, BoxOwnerCode::kCaptionInText, text);
    } else if (!cycle.vars.testMode && !error.empty()) {
        cycle.Box(BoxKind::kError, BoxOwnerCode::kCaptionInText, error);
    } else {
        std::string text = cycle.Text("s21");
        if (cycle.host.Environment("DVX") == std::optional<std::string>(kDeveloperCode))
            text += "<P><P>(" + std::to_string(step) + " - " + DecisionText(step) + ")   ";
        cycle.Box(BoxKind::kAttention, BoxOwnerCode::kPlain, text);
    }
}

}  // namespace

bool CheckQuestion(const AgentContext& cycle) {
    cycle.ReadTestMode(true);
    const std::string source = cycle.vars.testMode ? cycle.vars.testSource : cycle.self.updateUrl;
    const std::string text =
        CheckQuestionText(cycle.Text("s22"), cycle.Text("s23"), cycle.Text("s24"), source,
                          cycle.vars.testMode, cycle.Original("OriginalSetup", "ProgramName"));
    return cycle.Box(BoxKind::kConfirm, BoxOwnerCode::kPlain, text);
}

void RestartAgent(const AgentContext& cycle) {
    AgentHost& host = cycle.host;
    cycle.Log(".. ReStartAutoUpdateExe() - Start");
    if (cycle.vars.stopCode <= 0) {
        const std::string program = AgentDirectory(cycle.self) + "\\" + cycle.self.agentExeName;
        const std::string command =
            program + " /_ZZ=99 /WAIT=10 /TRANSIENT=" + TransientText(cycle.vars.transient);
        cycle.Log(".. WinExec - " + command);
        host.StartProgram(program, command, true);
        host.Wait(1000);
        cycle.Log(".. PostMessage(WM_DESTROY)");
        if (cycle.vars.window) host.PostToWindow(cycle.vars.window, kWmDestroy, 0, 0);
    }
    cycle.Log(".. ReStartAutoUpdateExe() - End");
}

void Shot(const AgentContext& cycle) {
    AgentHost& host = cycle.host;
    cycle.Trace(" Fire  " + ReadableTime(host.Now()));
    if (!ChannelSigned(cycle)) cycle.Log("Update channel unsigned: no publisher key is pinned");
    cycle.ReadTestMode(true);
    cycle.SetState(CycleState::kInfoFile);
    cycle.NotifyPeer(PeerCode::kInfoDownload, PeerPhase::kStart);
    std::string error;
    const bool downloaded = DownloadCycleFile(cycle, cycle.self.updateUrl, cycle.self.infoFileName,
                                              CycleFileKind::kInfo, &error);
    cycle.NotifyPeer(PeerCode::kInfoDownload, PeerPhase::kEnd);
    const int64_t now = cycle.NowSeconds();
    cycle.WriteOriginalTime("ProbeSecondsLast", "__ProbeSecondsLast", now);

    const int step = DecisionChain(cycle, downloaded);
    if (step == kChainPassed) {
        cycle.Trace(" ==== PerformShot-1 ====");
        cycle.WriteOriginalTime("ReAskSecondsLast", "__ReAskSecondsLast", now);
        cycle.WriteOriginal("Stamp", std::to_string(cycle.InfoNumber("NewSetup", "Stamp")));
        if (cycle.InformMode())
            PerformAutoInform(cycle);
        else if (PerformAutoUpdate(cycle))
            RestartAgent(cycle);
        cycle.Trace(" ==== PerformShot-2 ====");
    }
    if (!cycle.Interactive()) return;
    host.Wait(1000);
    host.ShowMainWindow(false);
    if (step != kChainPassed) TellWhyNot(cycle, step, error);
}

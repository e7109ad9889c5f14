#include "stub/agent/decision_chain.h"

#include "stub/update/cycle_rules.h"

namespace {

// The offered file's size: in the directory when it is there, else over the internet.
bool OfferedSizeMatches(const AgentContext& cycle) {
    AgentHost& host = cycle.host;
    const bool inform = cycle.InformMode();
    const int64_t expected = inform ? cycle.InfoNumber("AutoInform", "SizeOfInformFile")
                                    : cycle.InfoNumber("NewSetup", "SizeOfUpdateFile");
    const std::string name = inform ? cycle.Info("AutoInform", "NameOfInformFile")
                                    : cycle.Info("NewSetup", "NameOfUpdateFile");
    const std::string base =
        cycle.vars.testMode ? cycle.vars.testSource : cycle.Info("NewSetup", "DownloadURL_UPDATE");
    std::string location = base + "\\" + name;
    int64_t actual = -1;
    if (host.IsFile(location)) {
        actual = cycle.FileSize(location);
    } else if (!cycle.vars.testMode && host.IsConnected(nullptr)) {
        location = base + "/" + name;
        actual = host.RemoteFileSize(location);
    }
    if (SizeMatches(expected, actual)) return true;
    cycle.Log("  InfoSize=" + std::to_string(expected));
    cycle.Log("  HttpSize=" + std::to_string(actual));
    cycle.Log("  URL=" + location);
    return false;
}

}  // namespace

int DecisionChain(const AgentContext& cycle, bool infoDownloaded) {
    ChainInputs in;
    in.infoDownloaded = infoDownloaded;
    in.versionOriginal = cycle.OriginalNumber("VersionOriginal");
    in.versionNew = cycle.InfoNumber("NewSetup", "VersionNew");
    in.originalStamp = cycle.OriginalNumber("Stamp");
    in.infoStamp = cycle.InfoNumber("NewSetup", "Stamp");
    in.reAskInterval = cycle.OriginalNumber("ReAskSecondsInterval");
    in.reAskLast = cycle.OriginalNumber("ReAskSecondsLast");
    in.now = cycle.NowSeconds();
    in.interactive = cycle.Interactive();
    in.validVersions = cycle.Info("NewSetup", "ValidVersions");
    in.sizeMatches = true;
    int step = DecisionStep(in);
    // The size is asked for only when everything before it passed.
    if (step == kChainPassed) {
        in.sizeMatches = OfferedSizeMatches(cycle);
        step = DecisionStep(in);
    }
    cycle.Trace(" GetOkToPerformAU=" + std::to_string(step));
    cycle.Log("GetOkToPerformAU = " + std::to_string(step) + " - " + DecisionText(step));
    return step;
}

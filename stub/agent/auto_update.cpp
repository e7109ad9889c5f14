#include "stub/agent/auto_update.h"

#include "stub/agent/agent_macros.h"
#include "stub/agent/cycle_download.h"
#include "stub/package/tg_file_info.h"
#include "stub/update/cycle_rules.h"
#include "stub/update/update_rules.h"

namespace {

// Asks or informs as the information file says; true to go on. An interactive check asks nothing.
bool Ask(const AgentContext& cycle, bool confirm, bool force, const std::string& text) {
    if (!confirm || cycle.Interactive()) return true;
    if (force) {
        cycle.Box(BoxKind::kAttention, BoxOwnerCode::kNoClose, text);
        return true;
    }
    return cycle.Box(BoxKind::kConfirm, BoxOwnerCode::kCaptionInText, text);
}

std::string RunningProcess(const AgentContext& cycle) {
    const InstallDirectories directories{cycle.Original("Directories", "TargetDir"),
                                         cycle.Original("Directories", "SharedDir"),
                                         cycle.Original("Directories", "AuxiliaryDir")};
    return ExpandAgentMacros(cycle, cycle.Info("NewSetup", "RunningProcess"), directories);
}

// A message to the program's main window, found among its windows by the ownership rules.
void PostToProgram(const AgentContext& cycle, const std::string& program, unsigned message) {
    AgentHost& host = cycle.host;
    if (const WindowId window = host.MainWindowOf(program))
        host.PostToWindow(window, message, kMainWindowWParam, kMainWindowLParam);
}

// Stops the program by the information file's method; answers whether it was running.
bool ShutDown(const AgentContext& cycle, const std::string& program) {
    AgentHost& host = cycle.host;
    const bool wasRunning = host.IsRunning(program);
    const std::string method = cycle.Info("NewSetup", "ShutDownMethod");
    cycle.Log("Shut Down Process() - START  (" + program + ")  Method: " + method);
    const ShutDownMethod how = ParseShutDownMethod(method);
    if (how == ShutDownMethod::kMessageBox) {
        const std::string text =
            WithProgramName(cycle.Text("s15"), std::string(FileNamePart(program)));
        host.Trace("s1=" + text + "<");
        while (host.IsRunning(program))
            cycle.Box(BoxKind::kAttention, BoxOwnerCode::kCaptionInText, text);
    }
    cycle.Trace(" ==== PerformAutoUpdate-8 ====");
    if (how == ShutDownMethod::kClose) PostToProgram(cycle, program, kWmClose);
    if (how == ShutDownMethod::kQuit) PostToProgram(cycle, program, kWmQuit);
    if (how == ShutDownMethod::kTerminate) host.Terminate(program);
    if (how != ShutDownMethod::kDontShutDown && wasRunning) host.WaitUntilEnded(program);
    cycle.Trace(" ==== PerformAutoUpdate-9 ====");
    cycle.Log("Shut Down Process() - END");
    return wasRunning;
}

// Extracts the package from the opening its check was made on, then lets it go and deletes it.
bool Install(const AgentContext& cycle, const std::string& packageName,
             std::unique_ptr<FileReader> opened) {
    AgentHost& host = cycle.host;
    const std::string package =
        AgentDirectory(cycle.self) + "\\" + std::string(FileNamePart(packageName));
    const std::string parameters = "/OriginalInfoFile=\"" + InfoFilePath(cycle.self) + "\"";
    cycle.SetState(CycleState::kInstalling);
    cycle.NotifyPeer(PeerCode::kInstall, PeerPhase::kStart);
    cycle.Trace(" ==== PerformAutoUpdate-10 ====");
    const bool installed = host.ExtractAndRun(*opened, package, cycle.self.agentExeName, parameters,
                                              !cycle.Setting(kBackgroundUpdate));
    host.RemoveSetupDirectory();
    opened.reset();
    cycle.Trace(" ==== PerformAutoUpdate-11 ====");
    cycle.NotifyPeer(PeerCode::kInstall, PeerPhase::kEnd);
    if (installed)
        cycle.WriteOriginal("VersionOriginal",
                            std::to_string(cycle.InfoNumber("NewSetup", "VersionNew")));
    host.DeleteLocalFile(package);
    return installed;
}

// The report of a finished update and the program's start; only a "No" keeps it stopped.
void Finish(const AgentContext& cycle, bool installed, bool restart, const std::string& program,
            const std::string& programName) {
    const std::string report = WithProgramName(cycle.Text("s16"), programName);
    bool launch = true;
    if (installed && (cycle.Setting(kInformFinish) || cycle.Interactive())) {
        if (restart)
            launch = cycle.Box(BoxKind::kConfirm, BoxOwnerCode::kPlain, report + cycle.Text("s17"));
        else
            cycle.Box(BoxKind::kAttention, BoxOwnerCode::kPlain, report);
    }
    cycle.Trace(" ==== PerformAutoUpdate-12 ====");
    cycle.host.Trace(std::string(TrueFalseText(restart)) + " " + TrueFalseText(launch) + " >" +
                     program + "<");
    if (restart && launch) cycle.host.StartProgram("", program, false);
}

}  // namespace

bool PerformAutoUpdate(const AgentContext& cycle) {
    AgentHost& host = cycle.host;
    cycle.Log("PerformAutoUpdate() - START");
    cycle.Trace(" ==== PerformAutoUpdate-4 ====");
    bool installed = false;
    const std::string base = cycle.Info("NewSetup", "DownloadURL_UPDATE");
    const std::string packageName = cycle.Info("NewSetup", "NameOfUpdateFile");
    if (!base.empty() && !packageName.empty()) {
        cycle.Trace(" ==== PerformAutoUpdate-5 ====");
        const std::string programName = cycle.Info("NewSetup", "ProgramName");
        const UpdateTexts texts{cycle.Text("s11"), cycle.Text("s12"), cycle.Text("s13"),
                                cycle.Text("s14"), cycle.Text("s18"), cycle.Text("s19"),
                                cycle.Text("s20")};
        const bool proceed =
            Ask(cycle, cycle.Setting(kConfirmDownload), cycle.Setting(kConfirmDownloadForce),
                DownloadQuestion(texts, cycle.Setting(kConfirmInstall),
                                 cycle.Setting(kConfirmDownloadForce), programName));
        host.Wait(500);
        bool downloaded = false;
        // Held from its check to its extraction, so nothing can change it in between.
        std::unique_ptr<FileReader> package;
        if (proceed) {
            cycle.Trace(" ==== PerformAutoUpdate-6 ====");
            cycle.SetState(CycleState::kPackageOrInformFile);
            cycle.NotifyPeer(PeerCode::kFileDownload, PeerPhase::kStart);
            std::string error;
            downloaded = DownloadCycleFile(cycle, base, packageName, CycleFileKind::kUpdatePackage,
                                           &error, &package);
            cycle.NotifyPeer(PeerCode::kFileDownload, PeerPhase::kEnd);
        }
        const bool goOn =
            downloaded &&
            Ask(cycle, cycle.Setting(kConfirmInstall), cycle.Setting(kConfirmInstallForce),
                InstallQuestion(texts, cycle.Setting(kConfirmInstallForce), programName));
        // A declined installation leaves the package in the agent directory, no longer held.
        if (!goOn) package.reset();
        host.Wait(100);
        if (goOn) {
            cycle.Trace(" ==== PerformAutoUpdate-7 ====");
            const std::string program = RunningProcess(cycle);
            const bool wasRunning = ShutDown(cycle, program);
            // Started again only when this sequence ended it.
            const bool restart = cycle.Setting(kRestartProcess) &&
                                 RestartState(wasRunning, host.IsRunning(program)) == 2;
            installed = Install(cycle, packageName, std::move(package));
            Finish(cycle, installed, restart, program, programName);
        }
    }
    cycle.Trace(" ==== PerformAutoUpdate-13 ====");
    cycle.Log(std::string("PerformAutoUpdate() - END    Result=") + TrueFalseText(installed));
    return installed;
}

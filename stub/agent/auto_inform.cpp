#include "stub/agent/auto_inform.h"

#include "stub/agent/cycle_download.h"
#include "stub/agent/cycle_fetch.h"
#include "stub/package/tg_file_info.h"
#include "stub/update/inform_file.h"

namespace {

InformDialogSettings DialogSettings(const AgentContext& cycle, const std::string& text) {
    InformDialogSettings settings;
    settings.title = cycle.Text("s34", "New Version");
    settings.buttonCaption = cycle.Text("s35", "Download");
    settings.charset = cycle.Charset();
    settings.fontSize = cycle.FontSize();
    settings.fontName = cycle.FontName();
    settings.height = static_cast<int>(cycle.InfoNumber("AutoInform", "AutoInformH", 360));
    settings.width = static_cast<int>(cycle.InfoNumber("AutoInform", "AutoInformW", 360));
    settings.link = cycle.Info("AutoInform", "DownloadURL_INFORM");
    settings.text = text;
    return settings;
}

}  // namespace

bool PerformAutoInform(const AgentContext& cycle) {
    AgentHost& host = cycle.host;
    cycle.Log("PerformAutoInform() - START ");
    cycle.Trace(" ==== PerformAutoInform-1 ====");
    bool shown = false;
    const std::string base = cycle.Info("NewSetup", "DownloadURL_UPDATE");
    const std::string name = cycle.Info("AutoInform", "NameOfInformFile");
    if (!base.empty() && !name.empty()) {
        cycle.Trace(" ==== PerformAutoInform-2 ====");
        cycle.SetState(CycleState::kPackageOrInformFile);
        cycle.NotifyPeer(PeerCode::kFileDownload, PeerPhase::kStart);
        std::string error;
        shown = DownloadCycleFile(cycle, base, name, CycleFileKind::kInform, &error);
        cycle.NotifyPeer(PeerCode::kFileDownload, PeerPhase::kEnd);
        if (shown) {
            cycle.Trace(" ==== PerformAutoInform-3 ====");
            const InformFile inform = ParseInform(cycle.ReadFileHead(
                AgentDirectory(cycle.self) + "\\" + std::string(FileNamePart(name)),
                kMaxInMemoryBytes));
            shown = host.ShowInform(DialogSettings(cycle, inform.text));
            if (shown)
                cycle.WriteOriginal("VersionOriginal",
                                    std::to_string(cycle.InfoNumber("NewSetup", "VersionNew")));
            cycle.Trace(" ==== PerformAutoInform-4 ====");
        }
    }
    cycle.Log(std::string("PerformAutoInform() - END ") + TrueFalseText(shown));
    return shown;
}

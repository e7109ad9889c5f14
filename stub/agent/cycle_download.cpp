#include "stub/agent/cycle_download.h"

#include "stub/agent/cycle_fetch.h"
#include "stub/agent/cycle_file_checks.h"
#include "stub/package/tg_file_info.h"
#include "stub/update/cycle_rules.h"

namespace {

// The status text of each kind of file, in section "AutoUpdate".
struct KindStatus {
    CycleFileKind kind;
    const char* key;
    const char* fallback;
};
constexpr KindStatus kStatusTexts[] = {
    {CycleFileKind::kInfo, "s31", "Downloading INFO File..."},
    {CycleFileKind::kUpdatePackage, "s32", "Downloading UPDATE File..."},
    {CycleFileKind::kInform, "s33", "Downloading INFORM File..."},
};

const KindStatus* StatusOf(CycleFileKind kind) {
    for (const KindStatus& status : kStatusTexts)
        if (status.kind == kind) return &status;
    return nullptr;
}

// A failed download is explained when the package asks for download confirmation.
void Notice(const AgentContext& cycle, const std::string& location) {
    std::string message;
    if (cycle.host.StopRequested())
        message = cycle.Text("s3", "File Download Aborted!");
    else if (IsLocalLocation(location))
        message = location + "<P><P>" + cycle.Text("s4", "File not Found!");
    else
        message = location + "<P><P>" + cycle.Text("s5", "Unable to Download File!");
    cycle.Log("ATTENTION: " + message);
    cycle.Box(BoxKind::kAttention, BoxOwnerCode::kCaptionInText, message);
}

}  // namespace

bool DownloadCycleFile(const AgentContext& cycle, const std::string& baseLocation,
                       const std::string& fileName, CycleFileKind kind, std::string* error,
                       std::unique_ptr<FileReader>* opened) {
    AgentHost& host = cycle.host;
    error->clear();
    const KindStatus* status = StatusOf(kind);
    if (!status) return false;
    const std::string name(FileNamePart(fileName));
    const std::string base = cycle.vars.testMode ? cycle.vars.testSource : baseLocation;
    cycle.Trace(" DownloadFileAU: " + base + "\\" + name);
    cycle.Log(std::string("TestMode=") + TrueFalseText(cycle.vars.testMode));
    cycle.Log("Download START: " + base + "\\" + name);

    // Shown while a package downloads that the user was asked about.
    const bool shown = kind == CycleFileKind::kUpdatePackage && cycle.Setting(kConfirmDownload) &&
                       !cycle.Interactive();
    if (shown) host.ShowMainWindow(true);
    host.SetStatus(cycle.Text(status->key, status->fallback), cycle.FontName(), cycle.Charset(),
                   cycle.FontSize());
    const std::string target = AgentDirectory(cycle.self) + "\\" + name;
    const CycleFetch fetch = FetchCycleFile(cycle, base, name, target, kind, shown, error);
    if (shown) host.ShowMainWindow(false);
    cycle.Log("Download END:   " + fetch.location);

    bool success = false;
    if (kind == CycleFileKind::kInfo) {
        success = TakeInformation(cycle, fetch.location, name, fetch.content, error);
    } else if (error->empty()) {
        std::unique_ptr<FileReader> file =
            CheckAnnounced(cycle, fetch.location, name, target, kind, fetch.fetched, error);
        success = file != nullptr;
        if (opened) *opened = std::move(file);
    }
    if (!error->empty() && fetch.location.size() > 2 && cycle.Setting(kConfirmDownload))
        Notice(cycle, fetch.location);
    return success;
}

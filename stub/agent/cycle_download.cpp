#include "stub/agent/cycle_download.h"

#include "stub/agent/signed_download.h"
#include "stub/package/tg_file_info.h"
#include "stub/update/cycle_rules.h"
#include "stub/update/error_page.h"
#include "stub/update/inform_file.h"

namespace {

struct KindStatus {
    const char* key;
    const char* fallback;
};
constexpr KindStatus kStatusTexts[] = {
    {"s31", "Downloading INFO File..."},
    {"s32", "Downloading UPDATE File..."},
    {"s33", "Downloading INFORM File..."},
};

// Whether a downloaded package or inform file carries this agent's update token.
bool CarriesOwnToken(AgentHost& host, const std::string& path, CycleFileKind kind) {
    if (kind == CycleFileKind::kUpdatePackage)
        return host.PackageUpdateToken(path) == host.OwnUpdateToken();
    return InformBelongsTo(ParseInform(host.ReadFileHead(path, kMaxInMemoryBytes)),
                           host.OwnUpdateToken());
}

}  // namespace

bool DownloadCycleFile(const CycleContext& cycle, const std::string& baseLocation,
                       const std::string& fileName, CycleFileKind kind, std::string* error) {
    AgentHost& host = cycle.host;
    const CycleVariables& vars = cycle.vars;
    error->clear();
    const int index = static_cast<int>(kind) - 1;
    if (index < 0 || index >= static_cast<int>(std::size(kStatusTexts))) return false;
    const std::string name(FileNamePart(fileName));
    const std::string base = vars.testMode ? vars.testSource : baseLocation;
    std::string location = base + "\\" + name;
    cycle.Trace(" DownloadFileAU: " + location);
    cycle.Log(std::string("TestMode=") + TrueFalseText(vars.testMode));
    cycle.Log("Download START: " + location);

    const bool show = kind == CycleFileKind::kUpdatePackage && cycle.Setting(kConfirmDownload) &&
                      !cycle.Interactive();
    if (show) host.ShowMainWindow(true);
    host.SetStatus(cycle.Text(kStatusTexts[index].key, kStatusTexts[index].fallback),
                   cycle.FontName(), cycle.Charset(), cycle.FontSize());

    const std::string target = host.AgentDirectory() + "\\" + name;
    std::string content;
    bool fetched = false;
    if (host.IsFile(location)) {
        // Packages can be large: they are copied, not read into memory.
        if (kind == CycleFileKind::kInfo)
            content = host.ReadFileHead(location, kMaxInMemoryBytes);
        else
            fetched = host.CopyLocalFile(location, target);
        if (show) host.TokenProgress();
    } else if (!vars.testMode && host.IsConnected(nullptr)) {
        host.Wait(500);
        location = base + "/" + name;
        host.Download(location, kind == CycleFileKind::kInfo ? std::string() : target,
                      cycle.Interactive(), error, &content);
        fetched = kind != CycleFileKind::kInfo && error->empty() && host.IsFile(target);
        host.Wait(500);
    }
    if (show) host.ShowMainWindow(false);
    cycle.Log("Download END:   " + location);

    bool success = false;
    const bool signedChannel = ChannelSigned(cycle);
    if (kind == CycleFileKind::kInfo) {
        if (error->empty() && !content.empty())
            *error = ErrorPageMessage(content, location, true, "");
        success = error->empty() && !content.empty();
        // No value of an information file is read before its signature holds.
        Refusal refusal = success && signedChannel ? CheckInfoSignature(cycle, location, content)
                                                   : Refusal::kNone;
        if (refusal == Refusal::kNone) host.WriteFile(host.InfoFilePath(), content);
        if (success && signedChannel && refusal == Refusal::kNone)
            refusal = CheckOfferedVersion(cycle);
        if (refusal != Refusal::kNone) {
            // Shown where a failed information download is shown: in an interactive check.
            host.DeleteLocalFile(host.InfoFilePath());
            *error = Refuse(cycle, name, refusal);
            success = false;
        }
        if (!error->empty() && error->front() == '3') error->clear();
    } else if (error->empty() && fetched && signedChannel &&
               CheckAnnouncedDigest(cycle, target, kind) != Refusal::kNone) {
        host.DeleteLocalFile(target);
        *error = Refuse(cycle, name, Refusal::kDigestMismatch);
        cycle.Box(BoxKind::kError, BoxOwnerCode::kCaptionInText, *error);
    } else if (error->empty()) {
        // Nothing fetched fails the check too: a file left from an earlier run is not this one.
        success = fetched && CarriesOwnToken(host, target, kind);
        if (!success) {
            const std::string head =
                fetched ? host.ReadFileHead(target, kErrorPageProbeBytes) : std::string();
            *error = ErrorPageMessage(head, location, false, "Bad Secret Token!");
            if (fetched) host.DeleteLocalFile(target);
            cycle.Log("ERROR: " + *error);
            cycle.Box(BoxKind::kError, BoxOwnerCode::kCaptionInText, *error);
        }
    }
    if (!error->empty() && location.size() > 2 && cycle.Setting(kConfirmDownload)) {
        const std::string message =
            host.StopRequested()
                ? cycle.Text("s3", "File Download Aborted!")
                : location + "<P><P>" +
                      (IsLocalLocation(location) ? cycle.Text("s4", "File not Found!")
                                                 : cycle.Text("s5", "Unable to Download File!"));
        cycle.Log("ATTENTION: " + message);
        cycle.Box(BoxKind::kAttention, BoxOwnerCode::kCaptionInText, message);
    }
    return success;
}

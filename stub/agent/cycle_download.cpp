#include "stub/agent/cycle_download.h"

#include "stub/agent/signed_download.h"
#include "stub/package/tg_file_info.h"
#include "stub/update/cycle_rules.h"
#include "stub/update/download_plan.h"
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

// Whether an opened package or inform file carries this agent's update token.
bool CarriesOwnToken(AgentHost& host, FileReader* file, CycleFileKind kind) {
    if (!file) return false;
    if (kind == CycleFileKind::kUpdatePackage)
        return host.PackageUpdateToken(*file) == host.OwnUpdateToken();
    return InformBelongsTo(ParseInform(FileHead(*file, kMaxInMemoryBytes)), host.OwnUpdateToken());
}

// The information file: its content goes to its own path, where the control messages read it. In
// a signed channel nothing of it goes there before its signature holds; a failed download removes
// the last one instead, as an empty content replaces it in an unsigned channel.
bool TakeInformation(const CycleContext& cycle, const std::string& location,
                     const std::string& name, const std::string& content, std::string* error) {
    AgentHost& host = cycle.host;
    if (error->empty() && !content.empty()) *error = ErrorPageMessage(content, location, true, "");
    bool success = error->empty() && !content.empty();
    if (!ChannelSigned(cycle)) {
        host.WriteFile(host.InfoFilePath(), content);
    } else if (!success) {
        host.DeleteLocalFile(host.InfoFilePath());
    } else {
        // No value of an information file is read before its signature holds.
        Refusal refusal = CheckInfoSignature(cycle, location, content);
        if (refusal == Refusal::kNone) {
            host.WriteFile(host.InfoFilePath(), content);
            refusal = CheckOfferedVersion(cycle);
        }
        if (refusal != Refusal::kNone) {
            // Shown where a failed information download is shown: in an interactive check.
            host.DeleteLocalFile(host.InfoFilePath());
            *error = Refuse(cycle, name, refusal);
            success = false;
        }
    }
    if (!error->empty() && error->front() == '3') error->clear();
    return success;
}

// A package or inform file fetched into the agent directory, checked on one opening: its digest
// in a signed channel, then its token. Null when refused (the file is deleted, `error` says why);
// nothing fetched fails the check too: a file left from an earlier run is not this one.
std::unique_ptr<FileReader> CheckAnnounced(const CycleContext& cycle, const std::string& location,
                                           const std::string& name, const std::string& target,
                                           CycleFileKind kind, bool fetched, std::string* error) {
    AgentHost& host = cycle.host;
    std::unique_ptr<FileReader> file = fetched ? host.OpenHeld(target) : nullptr;
    if (fetched && ChannelSigned(cycle) &&
        CheckAnnouncedDigest(cycle, file.get(), kind) != Refusal::kNone) {
        file.reset();
        host.DeleteLocalFile(target);
        *error = Refuse(cycle, name, Refusal::kDigestMismatch);
        cycle.Box(BoxKind::kError, BoxOwnerCode::kCaptionInText, *error);
        return nullptr;
    }
    if (CarriesOwnToken(host, file.get(), kind)) return file;
    const std::string head = file ? FileHead(*file, kErrorPageProbeBytes) : std::string();
    *error = ErrorPageMessage(head, location, false, "Bad Secret Token!");
    file.reset();
    if (fetched) host.DeleteLocalFile(target);
    cycle.Log("ERROR: " + *error);
    cycle.Box(BoxKind::kError, BoxOwnerCode::kCaptionInText, *error);
    return nullptr;
}

}  // namespace

bool DownloadCycleFile(const CycleContext& cycle, const std::string& baseLocation,
                       const std::string& fileName, CycleFileKind kind, std::string* error,
                       std::unique_ptr<FileReader>* opened) {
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
        DownloadFacts facts;
        host.Download(location, kind == CycleFileKind::kInfo ? std::string() : target,
                      cycle.Interactive(), error, &content, &facts);
        fetched = kind != CycleFileKind::kInfo && error->empty() && host.IsFile(target);
        // The connection closed before the announced end: only the partial file is there.
        if (kind != CycleFileKind::kInfo && error->empty() && !fetched && ChannelSigned(cycle)) {
            *error = ShortDownloadError(name, facts);
            host.DeleteLocalFile(PartialFileName(target, facts.announcedSize, facts.dosDateTime));
            cycle.Log("ERROR: " + *error);
        }
        host.Wait(500);
    }
    if (show) host.ShowMainWindow(false);
    cycle.Log("Download END:   " + location);

    bool success = false;
    if (kind == CycleFileKind::kInfo) {
        success = TakeInformation(cycle, location, name, content, error);
    } else if (error->empty()) {
        std::unique_ptr<FileReader> file =
            CheckAnnounced(cycle, location, name, target, kind, fetched, error);
        success = file != nullptr;
        if (opened) *opened = std::move(file);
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

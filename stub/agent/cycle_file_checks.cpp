#include "stub/agent/cycle_file_checks.h"

#include "stub/agent/cycle_fetch.h"
#include "stub/agent/signed_download.h"
#include "stub/package/tg_file_info.h"
#include "stub/update/error_page.h"
#include "stub/update/inform_file.h"

namespace {

// The information download's errors that begin with this character are not reported; nothing
// else in the system gives them a meaning.
constexpr char kUnreportedErrorLead = '3';

// Whether an opened package or inform file carries this agent's update token.
bool CarriesOwnToken(const AgentContext& cycle, FileReader* file, CycleFileKind kind) {
    if (!file) return false;
    const std::string& own = cycle.self.updateToken;
    if (kind == CycleFileKind::kUpdatePackage) return TGFileInfo(file).UpdateToken(true) == own;
    return InformBelongsTo(ParseInform(FileHead(*file, kMaxInMemoryBytes)), own);
}

}  // namespace

bool TakeInformation(const AgentContext& cycle, const std::string& location,
                     const std::string& name, const std::string& content, std::string* error) {
    AgentHost& host = cycle.host;
    const std::string path = InfoFilePath(cycle.self);
    if (error->empty() && !content.empty()) *error = ErrorPageMessage(content, location, true, "");
    bool success = error->empty() && !content.empty();
    if (!ChannelSigned(cycle)) {
        // An empty content replaces the last one too.
        host.WriteFile(path, content);
    } else if (!success) {
        // A signed channel removes the last one instead: nothing unverified is left to read.
        host.DeleteLocalFile(path);
    } else {
        // No value of an information file is read before its signature holds.
        Refusal refusal = CheckInfoSignature(cycle, location, content);
        if (refusal == Refusal::kNone) {
            host.WriteFile(path, content);
            refusal = CheckOfferedVersion(cycle);
        }
        if (refusal != Refusal::kNone) {
            // Shown where a failed information download is shown: in an interactive check.
            host.DeleteLocalFile(path);
            *error = Refuse(cycle, name, refusal);
            success = false;
        }
    }
    if (!error->empty() && error->front() == kUnreportedErrorLead) error->clear();
    return success;
}

std::unique_ptr<FileReader> CheckAnnounced(const AgentContext& cycle, const std::string& location,
                                           const std::string& name, const std::string& target,
                                           CycleFileKind kind, bool fetched, std::string* error) {
    AgentHost& host = cycle.host;
    std::unique_ptr<FileReader> file = fetched ? host.OpenFile(target) : nullptr;
    if (fetched && ChannelSigned(cycle) &&
        CheckAnnouncedDigest(cycle, file.get(), kind) != Refusal::kNone) {
        file.reset();
        host.DeleteLocalFile(target);
        *error = Refuse(cycle, name, Refusal::kDigestMismatch);
        cycle.Box(BoxKind::kError, BoxOwnerCode::kCaptionInText, *error);
        return nullptr;
    }
    if (CarriesOwnToken(cycle, file.get(), kind)) return file;
    const std::string head = file ? FileHead(*file, kErrorPageProbeBytes) : std::string();
    *error = ErrorPageMessage(head, location, false, "Bad Secret Token!");
    file.reset();
    if (fetched) host.DeleteLocalFile(target);
    cycle.Log("ERROR: " + *error);
    cycle.Box(BoxKind::kError, BoxOwnerCode::kCaptionInText, *error);
    return nullptr;
}

#include "stub/agent/cycle_fetch.h"

#include "stub/agent/signed_download.h"

namespace {

// A file taken from a directory arrives at once; the bars still show that something happened.
constexpr uint32_t kTokenSteps = 10;
constexpr unsigned kTokenStepMs = 300;
// Around an internet download, so the window settles before and after.
constexpr unsigned kDownloadSettleMs = 500;

void TokenProgress(AgentHost& host) {
    host.Progress(ProgressNotice::kStart, 0, kTokenSteps);
    for (uint32_t i = 0; i < kTokenSteps; ++i) {
        host.Wait(kTokenStepMs);
        host.Progress(ProgressNotice::kStep, 0, 0);
    }
    host.Progress(ProgressNotice::kEnd, 0, 0);
}

void FromDirectory(const AgentContext& cycle, const std::string& target, CycleFileKind kind,
                   bool shown, CycleFetch& fetch) {
    // Packages can be large: they are copied, not read into memory.
    if (kind == CycleFileKind::kInfo)
        fetch.content = cycle.ReadFileHead(fetch.location, kMaxInMemoryBytes);
    else
        fetch.fetched = cycle.host.CopyLocalFile(fetch.location, target);
    if (shown) TokenProgress(cycle.host);
}

void OverTheInternet(const AgentContext& cycle, const std::string& base, const std::string& name,
                     const std::string& target, CycleFileKind kind, CycleFetch& fetch,
                     std::string* error) {
    AgentHost& host = cycle.host;
    const bool intoFile = kind != CycleFileKind::kInfo;
    host.Wait(kDownloadSettleMs);
    fetch.location = base + "/" + name;
    DownloadFacts facts;
    host.Download(fetch.location, intoFile ? target : std::string(), cycle.Interactive(), error,
                  &fetch.content, &facts);
    fetch.fetched = intoFile && error->empty() && host.IsFile(target);
    // The connection closed before the announced end: only the partial file is there.
    if (intoFile && error->empty() && !fetch.fetched && ChannelSigned(cycle)) {
        *error = ShortDownloadError(name, facts);
        host.DeleteLocalFile(PartialFileName(target, facts.announcedSize, facts.dosDateTime));
        cycle.Log("ERROR: " + *error);
    }
    host.Wait(kDownloadSettleMs);
}

}  // namespace

CycleFetch FetchCycleFile(const AgentContext& cycle, const std::string& base,
                          const std::string& name, const std::string& target, CycleFileKind kind,
                          bool shown, std::string* error) {
    CycleFetch fetch;
    fetch.location = base + "\\" + name;
    if (cycle.host.IsFile(fetch.location)) {
        FromDirectory(cycle, target, kind, shown, fetch);
        return fetch;
    }
    // In test mode every file comes from the test source, never over the internet.
    const bool online = !cycle.vars.testMode && cycle.host.IsConnected(nullptr);
    if (online) OverTheInternet(cycle, base, name, target, kind, fetch, error);
    return fetch;
}

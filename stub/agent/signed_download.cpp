#include "stub/agent/signed_download.h"

#include "stub/update/cycle_rules.h"
#include "stub/update/error_page.h"

namespace {

// The signature beside the file; none when it is missing or the site answers with an error.
bool FetchSignature(const AgentContext& cycle, const std::string& location, std::string* bytes) {
    AgentHost& host = cycle.host;
    const std::string path = location + kSignatureSuffix;
    if (host.IsFile(path)) {
        *bytes = cycle.ReadFileHead(path, kMaxSignatureBytes + 1);
        return true;
    }
    if (IsLocalLocation(location) || cycle.vars.testMode || !host.IsConnected(nullptr))
        return false;
    std::string error;
    DownloadFacts facts;
    host.Download(path, "", false, &error, bytes, &facts);
    return error.empty() && !bytes->empty() && ErrorPageMessage(*bytes, path, false, "").empty();
}

}  // namespace

bool ChannelSigned(const AgentContext& cycle) {
    return !cycle.self.publisherKey.empty();
}

Refusal CheckInfoSignature(const AgentContext& cycle, const std::string& location,
                           const std::string& content) {
    EcPoint pinned{};
    Sha256Digest digest{};
    std::string signature;
    const bool found = FetchSignature(cycle, location, &signature);
    // A pinned text that is no key verifies nothing.
    if (!ParsePinnedKey(cycle.self.publisherKey, &pinned)) return Refusal::kWrongKey;
    if (!DigestOf(content, &digest)) return Refusal::kBadSignature;
    return CheckSignature(pinned, digest, found ? &signature : nullptr, {});
}

Refusal CheckOfferedVersion(const AgentContext& cycle) {
    return cycle.InfoNumber("NewSetup", "VersionNew") < cycle.OriginalNumber("VersionOriginal")
               ? Refusal::kOlderVersion
               : Refusal::kNone;
}

Refusal CheckAnnouncedDigest(const AgentContext& cycle, FileReader* file, CycleFileKind kind) {
    const std::string expected = kind == CycleFileKind::kUpdatePackage
                                     ? cycle.Info("NewSetup", kUpdateDigestKey)
                                     : cycle.Info("AutoInform", kInformDigestKey);
    Sha256Digest digest{};
    if (!file || !DigestOf(*file, &digest)) return Refusal::kDigestMismatch;
    return CheckDigest(expected, digest);
}

std::string Refuse(const AgentContext& cycle, const std::string& file, Refusal refusal) {
    cycle.Log(RefusalLogLine(file, refusal));
    const LanguageText reason = RefusalText(refusal);
    return RefusalBoxText(cycle.Text(kRefusedText.key, kRefusedText.fallback), file,
                          cycle.Text(reason.key, reason.fallback));
}

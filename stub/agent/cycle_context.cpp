#include "stub/agent/cycle_context.h"

#include <iterator>

#include "stub/agent/profile_number.h"
#include "stub/message_box/box_family.h"

namespace {

constexpr const char* kTransientKeys[] = {nullptr,
                                          "RequestConfirmationBeforeDownload",
                                          "RequestConfirmationBeforeInstall",
                                          "BackgroundUpdate",
                                          "InformFinish",
                                          "RestartProcess",
                                          "RequestConfirmationBeforeDownloadForce",
                                          "RequestConfirmationBeforeInstallForce"};
static_assert(std::size(kTransientKeys) == kTransientCount);

// Caption key and default of each kind of box, in section "MsgBox".
constexpr const char* kCaptions[] = {"Error", "Attention", "Confirm"};

}  // namespace

void CycleContext::ReadTestMode(bool force) const {
    TestModeSettings settings = host.ReadTestMode(force);
    vars.testMode = settings.on;
    vars.testSource = std::move(settings.source);
}

void CycleContext::Trace(const std::string& text) const {
    host.Trace(std::to_string(host.ProcessId()) + text);
}

int64_t CycleContext::NowSeconds() const {
    return SecondsSince1899(host.Now());
}

std::string CycleContext::Info(const char* section, const char* key) const {
    return host.ProfileText(ProfileFile::kInfo, section, key, "");
}

int64_t CycleContext::InfoNumber(const char* section, const char* key, int64_t fallback) const {
    return ProfileNumberOf(Info(section, key), fallback);
}

std::string CycleContext::Original(const char* section, const char* key,
                                   const char* fallback) const {
    return host.ProfileText(ProfileFile::kOriginal, section, key, fallback);
}

int64_t CycleContext::OriginalNumber(const char* key) const {
    return ProfileNumberOf(Original("OriginalSetup", key), 0);
}

void CycleContext::WriteOriginal(const char* key, const std::string& value) const {
    host.WriteProfileText(ProfileFile::kOriginal, "OriginalSetup", key, value);
}

void CycleContext::WriteOriginalTime(const char* key, const char* readableKey,
                                     int64_t seconds) const {
    WriteOriginal(key, std::to_string(seconds));
    WriteOriginal(readableKey, ReadableTime(TimeFromSeconds1899(seconds)));
}

std::string CycleContext::Text(const char* key, const char* fallback) const {
    return Original("AutoUpdate", key, fallback);
}

bool CycleContext::Setting(Transient which) const {
    const uint8_t value = vars.transient[which];
    if (value != kTransientUnset) return value == 1;
    const char* key = kTransientKeys[which];
    return key && Info("NewSetup", key) == "1";
}

bool CycleContext::InformMode() const {
    return InfoNumber("General", "AutoInform") == 1;
}

std::string CycleContext::FontName() const {
    return Original("MsgBox", "FontName", "Tahoma");
}

int CycleContext::FontSize() const {
    return static_cast<int>(ProfileNumberOf(Original("MsgBox", "FontSize"), 8));
}

int CycleContext::Charset() const {
    return static_cast<int>(ProfileNumberOf(Original("MsgBox", "CharSet"), 0));
}

bool CycleContext::Box(BoxKind kind, BoxOwnerCode owner, const std::string& text) const {
    const char* caption = kCaptions[static_cast<int>(kind)];
    AgentBox box;
    box.kind = kind;
    box.owner = owner;
    box.text = text;
    box.caption = Original("MsgBox", caption, caption);
    box.charset = Charset();
    box.buttons = Original("MsgBox", "BtnText", kDefaultButtonList);
    return host.ShowBox(box);
}

void CycleContext::NotifyPeer(PeerCode code, PeerPhase phase) const {
    host.PostToPeer(code, static_cast<long>(phase));
}

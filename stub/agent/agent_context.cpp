#include "stub/agent/agent_context.h"

#include <iterator>

#include "stub/agent/profile_number.h"
#include "stub/command_line/command_line.h"
#include "stub/message_box/box_family.h"
#include "stub/update/cycle_rules.h"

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

constexpr char kTestModeKey[] = R"(Software\Marrowind\Wyvern\AutoUpdate)";
constexpr int64_t kTestModeReadEverySeconds = 30;

}  // namespace

void AgentContext::Log(const std::string& line) const {
    if (!self.agentMode || !self.agentLog) return;
    const char* prefix = Role() == AgentRole::kX ? " X " : "   ";
    host.AppendFile(AgentLogPath(self), AgentLogLine(host.Now(), self.threadId, prefix, line));
}

void AgentContext::Trace(const std::string& text) const {
    host.Trace(std::to_string(self.processId) + text);
}

void AgentContext::ReadTestMode(bool force) const {
    const LocalTime now = host.Now();
    const int64_t seconds = SecondsSince1899(now);
    // A clock set back reads again rather than waiting for the old time to come round.
    if (!force && vars.testModeRead && seconds >= vars.testModeReadAt &&
        seconds - vars.testModeReadAt < kTestModeReadEverySeconds)
        return;
    vars.testModeRead = true;
    vars.testModeReadAt = seconds;
    vars.testSource = host.UserRegistryText(kTestModeKey, "TestModeURL");
    vars.testMode = TestModeOn(host.UserRegistryText(kTestModeKey, "TestMode"),
                               host.UserRegistryText(kTestModeKey, "TestModeDate"), now);
}

int64_t AgentContext::NowSeconds() const {
    return SecondsSince1899(host.Now());
}

std::string AgentContext::ReadFileHead(const std::string& path, uint64_t limit) const {
    const std::unique_ptr<FileReader> file = host.OpenFile(path);
    return file ? FileHead(*file, limit) : std::string();
}

int64_t AgentContext::FileSize(const std::string& path) const {
    const std::unique_ptr<FileReader> file = host.OpenFile(path);
    return file ? static_cast<int64_t>(file->Size()) : -1;
}

bool AgentContext::HasSwitch(const char* key) const {
    return ::HasSwitch(self.parameters, key);
}

std::string AgentContext::Switch(const char* key) const {
    return SwitchValue(self.parameters, key);
}

int64_t AgentContext::SwitchNumber(const char* key, int64_t fallback) const {
    return ::SwitchNumber(self.parameters, key, fallback);
}

std::string AgentContext::Info(const char* section, const char* key) const {
    return host.ProfileText(InfoFilePath(self), section, key, "");
}

int64_t AgentContext::InfoNumber(const char* section, const char* key, int64_t fallback) const {
    return ProfileNumberOf(Info(section, key), fallback);
}

std::string AgentContext::Original(const char* section, const char* key,
                                   const char* fallback) const {
    return host.ProfileText(OriginalFilePath(self), section, key, fallback);
}

int64_t AgentContext::OriginalNumber(const char* key) const {
    return ProfileNumberOf(Original("OriginalSetup", key), 0);
}

void AgentContext::WriteOriginal(const char* key, const std::string& value) const {
    host.WriteProfileText(OriginalFilePath(self), "OriginalSetup", key, value);
}

void AgentContext::WriteOriginalTime(const char* key, const char* readableKey,
                                     int64_t seconds) const {
    WriteOriginal(key, std::to_string(seconds));
    WriteOriginal(readableKey, ReadableTime(TimeFromSeconds1899(seconds)));
}

std::string AgentContext::Text(const char* key, const char* fallback) const {
    return Original("AutoUpdate", key, fallback);
}

bool AgentContext::Setting(Transient which) const {
    const uint8_t value = vars.transient[which];
    if (value != kTransientUnset) return value == 1;
    const char* key = kTransientKeys[which];
    return key && Info("NewSetup", key) == "1";
}

bool AgentContext::InformMode() const {
    return InfoNumber("General", "AutoInform") == 1;
}

std::string AgentContext::FontName() const {
    return Original("MsgBox", "FontName", "Tahoma");
}

int AgentContext::FontSize() const {
    return static_cast<int>(ProfileNumberOf(Original("MsgBox", "FontSize"), 8));
}

int AgentContext::Charset() const {
    return static_cast<int>(ProfileNumberOf(Original("MsgBox", "CharSet"), 0));
}

bool AgentContext::Box(BoxKind kind, BoxOwnerCode owner, const std::string& text) const {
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

void AgentContext::PostToPeer(PeerCode code, intptr_t value) const {
    if (vars.peerWindow && vars.peerMessage)
        host.PostToWindow(vars.peerWindow, vars.peerMessage, static_cast<uintptr_t>(code), value);
}

void AgentContext::NotifyPeer(PeerCode code, PeerPhase phase) const {
    PostToPeer(code, static_cast<intptr_t>(phase));
}

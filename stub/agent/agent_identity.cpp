#include "stub/agent/agent_identity.h"

#include <utility>

#include "stub/command_line/engine_command.h"
#include "stub/command_line/text_search.h"
#include "stub/package/tg_file_info.h"
#include "stub/update/cycle_rules.h"

namespace {

bool SameNameNoCase(std::string_view a, std::string_view b) {
    a = TrimBlanks(a);
    b = TrimBlanks(b);
    return a.size() == b.size() && FindNoCase(a, b) == 0;
}

}  // namespace

AgentIdentity IdentityOf(const TGFileInfo& ownPackage, std::string exePath, std::string parameters,
                         unsigned long processId, unsigned long threadId) {
    AgentIdentity self;
    self.exePath = std::move(exePath);
    self.parameters = std::move(parameters);
    self.processId = processId;
    self.threadId = threadId;
    self.agentMode = ownPackage.IsAgent();
    self.agentLog = ownPackage.AgentLog();
    self.updateUrl = ownPackage.UpdateURL();
    self.infoFileName = ownPackage.InfoFileName();
    self.originalFileName = std::string(FileNamePart(ownPackage.OriginalFileName()));
    self.agentExeName = std::string(FileNamePart(ownPackage.AgentExeName()));
    self.updateToken = ownPackage.UpdateToken(true);
    self.publisherKey = ownPackage.PublisherKey();
    return self;
}

AgentRole RoleOf(const AgentIdentity& self) {
    if (!self.agentMode) return AgentRole::kNone;
    const std::string_view own = FileNamePart(self.exePath);
    if (SameNameNoCase(own, self.agentExeName)) return AgentRole::kPlain;
    if (SameNameNoCase(own, "X_" + self.agentExeName)) return AgentRole::kX;
    return AgentRole::kNone;
}

std::string AgentDirectory(const AgentIdentity& self) {
    const size_t cut = self.exePath.find_last_of('\\');
    return cut == std::string::npos ? std::string() : self.exePath.substr(0, cut);
}

std::string OriginalFilePath(const AgentIdentity& self) {
    return AgentDirectory(self) + "\\" + self.originalFileName;
}

std::string InfoFilePath(const AgentIdentity& self) {
    return AgentDirectory(self) + "\\" + self.infoFileName;
}

std::string XAgentPath(const AgentIdentity& self) {
    return AgentDirectory(self) + "\\X_" + self.agentExeName;
}

std::string XAgentWindowClass(const AgentIdentity& self) {
    return WindowClassName("X_" + self.agentExeName, true);
}

std::string AgentLogPath(const AgentIdentity& self) {
    return AgentDirectory(self) + "\\" + AgentLogName(FileNamePart(self.exePath));
}

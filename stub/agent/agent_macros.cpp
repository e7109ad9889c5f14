#include "stub/agent/agent_macros.h"

#include <utility>

namespace {

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The machine answers everything but what belongs to this run.
class RunMacroSource : public MacroSource {
  public:
    RunMacroSource(const MacroSource& machine, std::string origin, InstallDirectories installation)
        : machine_(machine), origin_(std::move(origin)), installation_(std::move(installation)) {}

    LocalTime Now() const override { return machine_.Now(); }
    std::string MonthName(int month) const override { return machine_.MonthName(month); }
    std::string LoggedUserName() const override { return machine_.LoggedUserName(); }
    std::string ComputerName() const override { return machine_.ComputerName(); }
    std::string DomainName() const override { return machine_.DomainName(); }
    std::string Registry(MacroRegistryValue value) const override {
        return machine_.Registry(value);
    }
    std::string Folder(MacroFolder folder) const override { return machine_.Folder(folder); }
    InstallDirectories Installation() const override { return installation_; }
    std::string WindowsDirectory() const override { return machine_.WindowsDirectory(); }
    std::string SystemDirectory() const override { return machine_.SystemDirectory(); }
    std::string TempDirectory() const override { return machine_.TempDirectory(); }
    std::string StubDirectory() const override { return machine_.StubDirectory(); }
    std::string OriginDirectory() const override { return DirectoryOf(origin_); }
    bool DirectoryExists(std::string_view path) const override {
        return machine_.DirectoryExists(path);
    }
    std::string FullPath(std::string_view path) const override { return machine_.FullPath(path); }
    bool IsLeadByte(unsigned char c) const override { return machine_.IsLeadByte(c); }

  private:
    const MacroSource& machine_;
    std::string origin_;
    InstallDirectories installation_;
};

}  // namespace

std::string ExpandAgentMacros(const AgentContext& agent, const std::string& text,
                              const InstallDirectories& installation) {
    const std::string origin =
        agent.HasSwitch("/OriginExe=") ? agent.Switch("/OriginExe=") : agent.self.exePath;
    const RunMacroSource source(agent.host.Machine(), origin, installation);
    return ExpandMacros(text, "\\", false, true, source);
}

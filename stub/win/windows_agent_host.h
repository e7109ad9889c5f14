// The agent's host on Windows: the profile files, registry, downloads, boxes and windows and the
// running programs of the stub's Win32 layer, each method a call or two of the system.
#pragma once

#include "stub/agent/agent_host.h"
#include "stub/win/macro_source.h"

class WindowsAgentHost : public AgentHost {
  public:
    WindowsAgentHost();

    void Trace(const std::string& line) override;
    LocalTime Now() override;
    void Wait(unsigned milliseconds) override;
    std::optional<std::string> Environment(const std::string& name) override;
    std::string UserRegistryText(const std::string& key, const std::string& name) override;
    const MacroSource& Machine() override;

    std::string ProfileText(const std::string& file, const char* section, const char* key,
                            const char* fallback) override;
    void WriteProfileText(const std::string& file, const char* section, const char* key,
                          const std::string& value) override;

    bool IsFile(const std::string& path) override;
    std::unique_ptr<FileReader> OpenFile(const std::string& path) override;
    bool CopyLocalFile(const std::string& from, const std::string& to) override;
    void WriteFile(const std::string& path, const std::string& content) override;
    void AppendFile(const std::string& path, const std::string& content) override;
    void DeleteLocalFile(const std::string& path) override;

    bool IsConnected(std::string* error) override;
    int64_t RemoteFileSize(const std::string& url) override;
    void Download(const std::string& url, const std::string& target, bool inMainWindow,
                  std::string* error, std::string* content, DownloadFacts* facts) override;
    bool StopRequested() override;

    void ShowMainWindow(bool show) override;
    void SetStatus(const std::string& text, const std::string& fontName, int charset,
                   int fontSize) override;
    void Progress(ProgressNotice notice, uint32_t position, uint32_t maximum) override;
    void SetBoxFont(const std::string& fontName, int fontSize, int charset) override;
    bool ShowBox(const AgentBox& box) override;
    bool ShowInform(const InformDialogSettings& settings) override;
    void EndMessageLoop() override;

    bool IsRunning(const std::string& path) override;
    void WaitUntilEnded(const std::string& path) override;
    bool Terminate(const std::string& path) override;
    std::string StartProgram(const std::string& program, const std::string& commandLine,
                             bool hidden) override;
    WindowId WindowOfClass(const std::string& className) override;
    WindowId MainWindowOf(const std::string& path) override;
    void PostToWindow(WindowId window, unsigned message, uintptr_t wParam,
                      intptr_t lParam) override;

    bool ExtractAndRun(FileReader& package, const std::string& path, const std::string& agentName,
                       const std::string& parameters, bool foreground) override;
    void RemoveSetupDirectory() override;

  private:
    Win32MacroSource machine_;
};

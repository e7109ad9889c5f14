// The agent cycle's host on Windows: the profile files, the downloads, the boxes and windows and
// the running programs of the stub's Win32 layer.
#pragma once

#include "stub/agent/agent_host.h"

class WindowsAgentHost : public AgentHost {
  public:
    void Trace(const std::string& line) override;
    void Log(const std::string& line) override;
    unsigned long ProcessId() override;
    LocalTime Now() override;
    std::string Environment(const std::string& name) override;
    void Wait(unsigned milliseconds) override;

    std::string UpdateUrl() override;
    std::string InfoFileName() override;
    std::string AgentExeName() override;
    std::string OwnUpdateToken() override;
    std::string PublisherKey() override;
    std::string AgentDirectory() override;
    std::string InfoFilePath() override;
    TestModeSettings ReadTestMode(bool force) override;

    std::string ProfileText(ProfileFile file, const char* section, const char* key,
                            const char* fallback) override;
    void WriteProfileText(ProfileFile file, const char* section, const char* key,
                          const std::string& value) override;

    bool IsFile(const std::string& path) override;
    int64_t FileSize(const std::string& path) override;
    std::string ReadFileHead(const std::string& path, uint64_t limit) override;
    bool CopyLocalFile(const std::string& from, const std::string& to) override;
    void WriteFile(const std::string& path, const std::string& content) override;
    void DeleteLocalFile(const std::string& path) override;
    std::unique_ptr<FileReader> OpenHeld(const std::string& path) override;
    std::string PackageUpdateToken(FileReader& package) override;

    bool IsConnected(std::string* error) override;
    int64_t RemoteFileSize(const std::string& url) override;
    void Download(const std::string& url, const std::string& target, bool inMainWindow,
                  std::string* error, std::string* content, DownloadFacts* facts) override;
    bool StopRequested() override;

    void ShowMainWindow(bool show) override;
    void SetStatus(const std::string& text, const std::string& fontName, int charset,
                   int fontSize) override;
    void TokenProgress() override;
    void SetBoxFont(const std::string& fontName, int fontSize, int charset) override;
    bool ShowBox(const AgentBox& box) override;
    bool ShowInform(const InformDialogSettings& settings) override;
    void EndMessageLoop() override;
    void DestroyMainWindow() override;

    std::string ExpandPathMacros(const std::string& text,
                                 const InstallDirectories& directories) override;
    bool IsRunning(const std::string& path) override;
    void WaitUntilEnded(const std::string& path) override;
    bool PostToMainWindow(const std::string& path, ProgramMessage message) override;
    bool Terminate(const std::string& path) override;
    bool StartProgram(const std::string& program, const std::string& commandLine,
                      bool hidden) override;
    bool ExtractAndRun(FileReader& package, const std::string& path, const std::string& parameters,
                       bool foreground) override;
    void PostToPeer(PeerCode code, long value) override;
};

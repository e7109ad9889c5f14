// The one seam between the agent's update cycle and the system. The Windows layer implements it
// with Win32 calls; the unit tests implement it with a scripted machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "stub/agent/agent_codes.h"
#include "stub/package/file_reader.h"
#include "stub/path_macros/local_time.h"
#include "stub/path_macros/path_macros.h"
#include "stub/update/download_plan.h"
#include "stub/update/inform_dialog_settings.h"

// The agent's two profile files: its memory between runs and the last probe's answer.
enum class ProfileFile { kOriginal, kInfo };

enum class BoxKind { kError, kAttention, kConfirm };
struct AgentBox {
    BoxKind kind = BoxKind::kAttention;
    BoxOwnerCode owner = BoxOwnerCode::kCaptionInText;
    std::string text;
    std::string caption;
    int charset = 0;
    std::string buttons;
};

// The messages a running program is asked to end with.
enum class ProgramMessage { kClose, kQuit };

struct TestModeSettings {
    bool on = false;
    std::string source;
};

class AgentHost {
  public:
    virtual ~AgentHost() = default;

    // The debug channel and the agent log, one line each.
    virtual void Trace(const std::string& line) = 0;
    virtual void Log(const std::string& line) = 0;
    virtual unsigned long ProcessId() = 0;
    virtual LocalTime Now() = 0;
    virtual std::string Environment(const std::string& name) = 0;
    // Waits while the windows stay alive.
    virtual void Wait(unsigned milliseconds) = 0;

    // The agent's own package and files.
    virtual std::string UpdateUrl() = 0;
    virtual std::string InfoFileName() = 0;
    virtual std::string AgentExeName() = 0;    // file-name part
    virtual std::string OwnUpdateToken() = 0;  // decoded
    // The publisher key pinned in the own package as its parameters carry it; empty: none.
    virtual std::string PublisherKey() = 0;
    virtual std::string AgentDirectory() = 0;  // no trailing backslash
    virtual std::string InfoFilePath() = 0;
    // The registry's test-mode switch, read again at most every 30 s unless forced.
    virtual TestModeSettings ReadTestMode(bool force) = 0;

    // A profile value of at most 10240 characters; `fallback` when the key is missing.
    virtual std::string ProfileText(ProfileFile file, const char* section, const char* key,
                                    const char* fallback) = 0;
    virtual void WriteProfileText(ProfileFile file, const char* section, const char* key,
                                  const std::string& value) = 0;

    virtual bool IsFile(const std::string& path) = 0;
    // -1 when the file cannot be read.
    virtual int64_t FileSize(const std::string& path) = 0;
    virtual std::string ReadFileHead(const std::string& path, uint64_t limit) = 0;
    virtual bool CopyLocalFile(const std::string& from, const std::string& to) = 0;
    virtual void WriteFile(const std::string& path, const std::string& content) = 0;
    virtual void DeleteLocalFile(const std::string& path) = 0;
    // Opens a local file for reading and keeps anyone from writing, renaming or deleting it while
    // the reader lives, so that what is checked is what is used; null when it cannot be opened.
    virtual std::unique_ptr<FileReader> OpenHeld(const std::string& path) = 0;
    // The decoded update token of an opened package; empty when it cannot be read.
    virtual std::string PackageUpdateToken(FileReader& package) = 0;

    virtual bool IsConnected(std::string* error) = 0;
    virtual int64_t RemoteFileSize(const std::string& url) = 0;
    // Clears the stop flag and fetches `url` into `target`, or into `content` when `target` is
    // empty, with the progress on the main window; `inMainWindow` shows the window meanwhile.
    // `error` stays empty on success; `facts` tells what the server answered and what arrived.
    virtual void Download(const std::string& url, const std::string& target, bool inMainWindow,
                          std::string* error, std::string* content, DownloadFacts* facts) = 0;
    // The user stopped the last download.
    virtual bool StopRequested() = 0;

    virtual void ShowMainWindow(bool show) = 0;
    virtual void SetStatus(const std::string& text, const std::string& fontName, int charset,
                           int fontSize) = 0;
    // Ten short steps on the progress bar for a file taken from a directory.
    virtual void TokenProgress() = 0;
    virtual void SetBoxFont(const std::string& fontName, int fontSize, int charset) = 0;
    // True when a confirm box was answered "Yes"; other kinds answer false.
    virtual bool ShowBox(const AgentBox& box) = 0;
    // Owned by the main window; true when the text or its link was shown.
    virtual bool ShowInform(const InformDialogSettings& settings) = 0;
    // Ends the main window's message loop, and with it the agent.
    virtual void EndMessageLoop() = 0;
    virtual void DestroyMainWindow() = 0;

    virtual std::string ExpandPathMacros(const std::string& text,
                                         const InstallDirectories& directories) = 0;
    virtual bool IsRunning(const std::string& path) = 0;
    // Pumps until the program of `path` has ended; no time limit.
    virtual void WaitUntilEnded(const std::string& path) = 0;
    // Full path only.
    virtual bool PostToMainWindow(const std::string& path, ProgramMessage message) = 0;
    virtual bool Terminate(const std::string& path) = 0;
    virtual bool StartProgram(const std::string& program, const std::string& commandLine,
                              bool hidden) = 0;
    // Extracts the opened package (the file at `path`) into the setup directory and runs its
    // engine, then removes the directory; true when the engine succeeded.
    virtual bool ExtractAndRun(FileReader& package, const std::string& path,
                               const std::string& parameters, bool foreground) = 0;
    virtual void PostToPeer(PeerCode code, long value) = 0;
};

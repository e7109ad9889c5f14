// The one seam between the auto-update agent and the system. The host reports what the machine
// holds and performs what it is told; every rule of the agent (the plain agent's start-up, the
// control messages, the update cycle) lives in stub/agent and decides over it. The Windows layer
// implements it with Win32 calls; the unit tests implement it with a scripted machine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "stub/agent/agent_codes.h"
#include "stub/package/file_reader.h"
#include "stub/path_macros/local_time.h"
#include "stub/path_macros/path_macros.h"
#include "stub/update/download_plan.h"
#include "stub/update/inform_dialog_settings.h"
#include "stub/update/progress_notice.h"

enum class BoxKind { kError, kAttention, kConfirm };
struct AgentBox {
    BoxKind kind = BoxKind::kAttention;
    BoxOwnerCode owner = BoxOwnerCode::kCaptionInText;
    std::string text;
    std::string caption;
    int charset = 0;
    std::string buttons;
};

class AgentHost {
  public:
    virtual ~AgentHost() = default;

    // The debug channel, one line.
    virtual void Trace(const std::string& line) = 0;
    virtual LocalTime Now() = 0;
    // Waits while the windows stay alive.
    virtual void Wait(unsigned milliseconds) = 0;
    // Nothing when the variable is not set; a value of any length.
    virtual std::optional<std::string> Environment(const std::string& name) = 0;
    // A string value under HKEY_CURRENT_USER in the 64-bit registry view, of any length; empty
    // when the key or value is missing or holds no string.
    virtual std::string UserRegistryText(const std::string& key, const std::string& name) = 0;
    // The machine's answers to the path macros (its directories, names and shell folders).
    virtual const MacroSource& Machine() = 0;

    // Profile files through the system's profile functions: a value of at most 10240 characters,
    // `fallback` when the key is missing.
    virtual std::string ProfileText(const std::string& file, const char* section, const char* key,
                                    const char* fallback) = 0;
    virtual void WriteProfileText(const std::string& file, const char* section, const char* key,
                                  const std::string& value) = 0;

    virtual bool IsFile(const std::string& path) = 0;
    // Opened for reading so that nobody writes, renames or deletes the file while the reader
    // lives: what is checked is what is used. Null when it cannot be opened.
    virtual std::unique_ptr<FileReader> OpenFile(const std::string& path) = 0;
    virtual bool CopyLocalFile(const std::string& from, const std::string& to) = 0;
    // Creates or replaces the file.
    virtual void WriteFile(const std::string& path, const std::string& content) = 0;
    // Adds to the end of the file, creating it when missing.
    virtual void AppendFile(const std::string& path, const std::string& content) = 0;
    virtual void DeleteLocalFile(const std::string& path) = 0;

    virtual bool IsConnected(std::string* error) = 0;
    // The length a server announces, or -1.
    virtual int64_t RemoteFileSize(const std::string& url) = 0;
    // Clears the stop flag and fetches `url` into `target`, or into `content` when `target` is
    // empty, with the progress on the main window; `inMainWindow` shows the window meanwhile.
    // `error` stays empty on success; `facts` tells what the server answered and what arrived.
    virtual void Download(const std::string& url, const std::string& target, bool inMainWindow,
                          std::string* error, std::string* content, DownloadFacts* facts) = 0;
    // The user stopped the last download by closing the main window.
    virtual bool StopRequested() = 0;

    // The agent's hidden main window, its status line, its bars and the boxes it owns.
    virtual void ShowMainWindow(bool show) = 0;
    virtual void SetStatus(const std::string& text, const std::string& fontName, int charset,
                           int fontSize) = 0;
    // One notice to the main window's bars, as a download's progress object sends it.
    virtual void Progress(ProgressNotice notice, uint32_t position, uint32_t maximum) = 0;
    virtual void SetBoxFont(const std::string& fontName, int fontSize, int charset) = 0;
    // True when a confirm box was answered "Yes"; other kinds answer false.
    virtual bool ShowBox(const AgentBox& box) = 0;
    // Owned by the main window; true when the text or its link was shown.
    virtual bool ShowInform(const InformDialogSettings& settings) = 0;
    // Posts the quit message that ends the main window's loop, and with it the agent.
    virtual void EndMessageLoop() = 0;

    // Running programs, found by the path of their executable, and windows of the system.
    virtual bool IsRunning(const std::string& path) = 0;
    // Pumps until the program of `path` has ended; no time limit.
    virtual void WaitUntilEnded(const std::string& path) = 0;
    // Full path only; true when the process was ended.
    virtual bool Terminate(const std::string& path) = 0;
    // Starts `commandLine` (naming `program` apart when given), shown or hidden; empty when it
    // started, else the system's reason.
    virtual std::string StartProgram(const std::string& program, const std::string& commandLine,
                                     bool hidden) = 0;
    // A top-level window of that class; 0 when none.
    virtual WindowId WindowOfClass(const std::string& className) = 0;
    // The main window of the process running `path` (full path only); 0 when none.
    virtual WindowId MainWindowOf(const std::string& path) = 0;
    virtual void PostToWindow(WindowId window, unsigned message, uintptr_t wParam,
                              intptr_t lParam) = 0;

    // Extracts the opened package (the file at `path`) into the setup directory, writing an agent
    // copy named `agentName` when it is not empty, and runs its engine; true when the engine
    // signalled success.
    virtual bool ExtractAndRun(FileReader& package, const std::string& path,
                               const std::string& agentName, const std::string& parameters,
                               bool foreground) = 0;
    // Removes the setup directory with its content.
    virtual void RemoveSetupDirectory() = 0;
};

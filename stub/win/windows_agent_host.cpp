#include "stub/win/windows_agent_host.h"

#include <windows.h>

#include <vector>

#include "common/win_handles.h"
#include "common/win_process.h"
#include "stub/win/extract_and_run.h"
#include "stub/win/http_download.h"
#include "stub/win/inform_dialog.h"
#include "stub/win/message_box.h"
#include "stub/win/process_analysis.h"
#include "stub/win/profile_files.h"
#include "stub/win/pump.h"
#include "stub/win/start_program.h"
#include "stub/win/stub_process.h"
#include "stub/win/temp_dirs.h"
#include "stub/win/trace.h"
#include "stub/win/win_files.h"
#include "stub/win/window_controls.h"

static_assert(kWmDestroy == WM_DESTROY && kWmClose == WM_CLOSE && kWmQuit == WM_QUIT);

// The run's own directories are laid over the machine's answers by the agent.
WindowsAgentHost::WindowsAgentHost() : machine_(Stub().stubPath, Stub().stubPath, {}) {}

void WindowsAgentHost::Trace(const std::string& line) {
    TraceLine(line);
}

LocalTime WindowsAgentHost::Now() {
    return LocalNow();
}

void WindowsAgentHost::Wait(unsigned milliseconds) {
    PumpWait(milliseconds);
}

std::optional<std::string> WindowsAgentHost::Environment(const std::string& name) {
    return EnvironmentValue(name);
}

std::string WindowsAgentHost::UserRegistryText(const std::string& key, const std::string& name) {
    RegistryKey opened;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                      opened.out()) != ERROR_SUCCESS)
        return {};
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(opened.get(), name.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    std::vector<char> value(size + 1, '\0');
    if (RegQueryValueExA(opened.get(), name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS)
        return {};
    return std::string(value.data());
}

const MacroSource& WindowsAgentHost::Machine() {
    return machine_;
}

std::string WindowsAgentHost::ProfileText(const std::string& file, const char* section,
                                          const char* key, const char* fallback) {
    return ::ProfileText(file, section, key, fallback);
}

void WindowsAgentHost::WriteProfileText(const std::string& file, const char* section,
                                        const char* key, const std::string& value) {
    ::WriteProfileText(file, section, key, value);
}

bool WindowsAgentHost::IsFile(const std::string& path) {
    return IsExistingFile(path);
}

std::unique_ptr<FileReader> WindowsAgentHost::OpenFile(const std::string& path) {
    return Win32FileReader::OpenHeld(path);
}

bool WindowsAgentHost::CopyLocalFile(const std::string& from, const std::string& to) {
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

void WindowsAgentHost::WriteFile(const std::string& path, const std::string& content) {
    WriteFileData(path, content.data(), content.size(), 0, false);
}

void WindowsAgentHost::AppendFile(const std::string& path, const std::string& content) {
    WriteFileData(path, content.data(), content.size(), 0, true);
}

void WindowsAgentHost::DeleteLocalFile(const std::string& path) {
    DeleteFileA(path.c_str());
}

bool WindowsAgentHost::IsConnected(std::string* error) {
    return ::IsConnected(error);
}

int64_t WindowsAgentHost::RemoteFileSize(const std::string& url) {
    return HTTP_GetFileSize(url);
}

void WindowsAgentHost::Download(const std::string& url, const std::string& target,
                                bool inMainWindow, std::string* error, std::string* content,
                                DownloadFacts* facts) {
    StubProcess& stub = Stub();
    stub.stopRequested = false;
    TProgBar progress(MainWindowProgress());
    HTTP_DownloadFile_Incremental(inMainWindow ? stub.mainWindow : nullptr, url, target, error,
                                  &progress, content, stub.stopRequested, facts);
}

bool WindowsAgentHost::StopRequested() {
    return Stub().stopRequested;
}

void WindowsAgentHost::ShowMainWindow(bool show) {
    if (Stub().mainWindow) ShowWindow(Stub().mainWindow, show ? SW_SHOW : SW_HIDE);
}

void WindowsAgentHost::SetStatus(const std::string& text, const std::string& fontName, int charset,
                                 int fontSize) {
    SetStatusText(text, fontName, charset, fontSize);
}

void WindowsAgentHost::Progress(ProgressNotice notice, uint32_t position, uint32_t maximum) {
    TProgBar progress(MainWindowProgress());
    switch (notice) {
        case ProgressNotice::kStart:
            progress.Start(position, maximum);
            break;
        case ProgressNotice::kStep:
            progress.Step({});
            break;
        case ProgressNotice::kEnd:
            progress.End();
            break;
        case ProgressNotice::kCaption:
            progress.Caption({});
            break;
    }
}

void WindowsAgentHost::SetBoxFont(const std::string& fontName, int fontSize, int charset) {
    MessageBoxSettings& box = BoxSettings();
    box.fontName = fontName;
    box.fontSize = fontSize;
    box.charset = charset;
}

bool WindowsAgentHost::ShowBox(const AgentBox& box) {
    const HWND owner = BoxOwner(static_cast<int>(box.owner));
    switch (box.kind) {
        case BoxKind::kError:
            ErrorBox(owner, box.text, box.caption, box.charset, box.buttons);
            return false;
        case BoxKind::kAttention:
            AttentionBox(owner, box.text, box.caption, box.charset, box.buttons);
            return false;
        case BoxKind::kConfirm:
            return ConfirmBox(owner, box.text, box.caption, box.charset, box.buttons);
    }
    return false;
}

bool WindowsAgentHost::ShowInform(const InformDialogSettings& settings) {
    return ShowInformDialog(Stub().mainWindow, settings);
}

void WindowsAgentHost::EndMessageLoop() {
    PostQuitMessage(0);
}

bool WindowsAgentHost::IsRunning(const std::string& path) {
    return ::IsRunning(path);
}

void WindowsAgentHost::WaitUntilEnded(const std::string& path) {
    ::WaitUntilEnded(path, 0);
}

bool WindowsAgentHost::Terminate(const std::string& path) {
    return TerminateByPath(path, true);
}

std::string WindowsAgentHost::StartProgram(const std::string& program,
                                           const std::string& commandLine, bool hidden) {
    const DWORD error = ::StartProgram(program, commandLine, hidden ? SW_HIDE : SW_SHOWNORMAL);
    if (!error) return {};
    const std::string text = LastErrorText(error);
    return text.empty() ? "error " + std::to_string(error) : text;
}

WindowId WindowsAgentHost::WindowOfClass(const std::string& className) {
    return reinterpret_cast<WindowId>(FindWindowA(className.c_str(), nullptr));
}

WindowId WindowsAgentHost::MainWindowOf(const std::string& path) {
    return reinterpret_cast<WindowId>(::MainWindowOf(path, true));
}

void WindowsAgentHost::PostToWindow(WindowId window, unsigned message, uintptr_t wParam,
                                    intptr_t lParam) {
    PostMessageA(reinterpret_cast<HWND>(window), message, static_cast<WPARAM>(wParam),
                 static_cast<LPARAM>(lParam));
}

bool WindowsAgentHost::ExtractAndRun(FileReader& package, const std::string& path,
                                     const std::string& agentName, const std::string& parameters,
                                     bool foreground) {
    return ::ExtractAndRun(SetupDir(), package, path, agentName, parameters, foreground);
}

void WindowsAgentHost::RemoveSetupDirectory() {
    RemoveTree(SetupDir(), true);
}

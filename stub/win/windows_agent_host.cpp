#include "stub/win/windows_agent_host.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "stub/package/tg_file_info.h"
#include "stub/path_macros/path_macros.h"
#include "stub/signing/signed_files.h"
#include "stub/win/agent_control.h"
#include "stub/win/agent_files.h"
#include "stub/win/agent_state.h"
#include "stub/win/extract_and_run.h"
#include "stub/win/http_download.h"
#include "stub/win/inform_dialog.h"
#include "stub/win/macro_source.h"
#include "stub/win/main_window.h"
#include "stub/win/message_box.h"
#include "stub/win/process_analysis.h"
#include "stub/win/pump.h"
#include "stub/win/start_program.h"
#include "stub/win/stub_process.h"
#include "stub/win/temp_dirs.h"
#include "stub/win/trace.h"
#include "stub/win/win_files.h"

namespace {

std::string ProfilePath(ProfileFile file) {
    return file == ProfileFile::kOriginal ? OriginalFilePath() : InfoFilePath();
}

}  // namespace

void WindowsAgentHost::Trace(const std::string& line) {
    TraceLine(line);
}

void WindowsAgentHost::Log(const std::string& line) {
    AgentLog(line);
}

unsigned long WindowsAgentHost::ProcessId() {
    return GetCurrentProcessId();
}

LocalTime WindowsAgentHost::Now() {
    return LocalNow();
}

std::string WindowsAgentHost::Environment(const std::string& name) {
    char value[16] = {};
    if (!GetEnvironmentVariableA(name.c_str(), value, sizeof value)) return {};
    return value;
}

void WindowsAgentHost::Wait(unsigned milliseconds) {
    PumpWait(milliseconds);
}

std::string WindowsAgentHost::UpdateUrl() {
    return Stub().ownInfo->UpdateURL();
}

std::string WindowsAgentHost::InfoFileName() {
    return Stub().ownInfo->InfoFileName();
}

std::string WindowsAgentHost::AgentExeName() {
    return std::string(FileNamePart(Stub().ownInfo->AgentExeName()));
}

std::string WindowsAgentHost::OwnUpdateToken() {
    return Stub().ownInfo->UpdateToken(true);
}

std::string WindowsAgentHost::PublisherKey() {
    return Stub().ownInfo->PublisherKey();
}

std::string WindowsAgentHost::AgentDirectory() {
    return ::AgentDirectory();
}

std::string WindowsAgentHost::InfoFilePath() {
    return ::InfoFilePath();
}

TestModeSettings WindowsAgentHost::ReadTestMode(bool force) {
    ::ReadTestMode(force);
    return {Agent().testMode, Agent().testSource};
}

std::string WindowsAgentHost::ProfileText(ProfileFile file, const char* section, const char* key,
                                          const char* fallback) {
    return ::ProfileText(ProfilePath(file), section, key, fallback);
}

void WindowsAgentHost::WriteProfileText(ProfileFile file, const char* section, const char* key,
                                        const std::string& value) {
    ::WriteProfileText(ProfilePath(file), section, key, value);
}

bool WindowsAgentHost::IsFile(const std::string& path) {
    return IsExistingFile(path);
}

int64_t WindowsAgentHost::FileSize(const std::string& path) {
    const std::unique_ptr<Win32FileReader> reader = Win32FileReader::Open(path);
    return reader ? static_cast<int64_t>(reader->Size()) : -1;
}

std::string WindowsAgentHost::ReadFileHead(const std::string& path, uint64_t limit) {
    const std::unique_ptr<Win32FileReader> reader = Win32FileReader::Open(path);
    if (!reader) return {};
    std::string head(static_cast<size_t>(std::min<uint64_t>(reader->Size(), limit)), '\0');
    head.resize(reader->ReadAt(0, head.data(), head.size()));
    return head;
}

bool WindowsAgentHost::CopyLocalFile(const std::string& from, const std::string& to) {
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

void WindowsAgentHost::WriteFile(const std::string& path, const std::string& content) {
    WriteFileData(path, content.data(), content.size(), 0, false);
}

void WindowsAgentHost::DeleteLocalFile(const std::string& path) {
    DeleteFileA(path.c_str());
}

std::unique_ptr<FileReader> WindowsAgentHost::OpenHeld(const std::string& path) {
    return Win32FileReader::OpenHeld(path);
}

std::string WindowsAgentHost::PackageUpdateToken(FileReader& package) {
    return TGFileInfo(&package).UpdateToken(true);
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

void WindowsAgentHost::TokenProgress() {
    TProgBar progress(MainWindowProgress());
    progress.Start(0, 10);
    for (int i = 0; i < 10; ++i) {
        PumpWait(300);
        progress.Step({});
    }
    progress.End();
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

void WindowsAgentHost::DestroyMainWindow() {
    if (Stub().mainWindow) PostMessageA(Stub().mainWindow, WM_DESTROY, 0, 0);
}

std::string WindowsAgentHost::ExpandPathMacros(const std::string& text,
                                               const InstallDirectories& directories) {
    const StubProcess& stub = Stub();
    const std::string origin =
        HasStubSwitch("/OriginExe=") ? StubSwitchValue("/OriginExe=") : stub.stubPath;
    const Win32MacroSource machine(stub.stubPath, origin, directories);
    return ExpandMacros(text, "\\", false, true, machine);
}

bool WindowsAgentHost::IsRunning(const std::string& path) {
    return ::IsRunning(path);
}

void WindowsAgentHost::WaitUntilEnded(const std::string& path) {
    ::WaitUntilEnded(path, 0);
}

bool WindowsAgentHost::PostToMainWindow(const std::string& path, ProgramMessage message) {
    return ::PostToMainWindow(path, message == ProgramMessage::kClose ? WM_CLOSE : WM_QUIT, true);
}

bool WindowsAgentHost::Terminate(const std::string& path) {
    return TerminateByPath(path, true);
}

bool WindowsAgentHost::StartProgram(const std::string& program, const std::string& commandLine,
                                    bool hidden) {
    return ::StartProgram(program, commandLine, hidden ? SW_HIDE : SW_SHOWNORMAL);
}

bool WindowsAgentHost::ExtractAndRun(FileReader& package, const std::string& path,
                                     const std::string& parameters, bool foreground) {
    const bool installed = ::ExtractAndRun(SetupDir(), package, path,
                                           Stub().ownInfo->AgentExeName(), parameters, foreground);
    RemoveTree(SetupDir(), true);
    return installed;
}

void WindowsAgentHost::PostToPeer(PeerCode code, long value) {
    ::PostToPeer(static_cast<WPARAM>(code), static_cast<LPARAM>(value));
}

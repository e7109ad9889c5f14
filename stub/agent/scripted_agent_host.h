// A scripted machine behind the AgentHost seam for the unit tests: profile keys, files, remote
// files and registry values are maps, boxes answer from a queue, the running program follows a
// few switches, and every call that acts is recorded in order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stub/agent/agent_host.h"
#include "stub/agent/agent_identity.h"
#include "stub/package/package_token.h"
#include "stub/package/test_package.h"

// The agent every scripted test runs: the X_ copy of "Agent.exe" in C:\Agent, process 77.
inline AgentIdentity ScriptedIdentity() {
    AgentIdentity self;
    self.exePath = "C:\\Agent\\X_Agent.exe";
    self.processId = 77;
    self.threadId = 9;
    self.agentMode = true;
    self.agentLog = true;
    self.updateUrl = "http://site/up";
    self.infoFileName = "Product.info";
    self.originalFileName = "Product.original";
    self.agentExeName = "Agent.exe";
    self.updateToken = "T0KEN";
    return self;
}

// A package whose update token decodes to `token`; `build` tells two of them apart.
inline std::string TokenPackage(const std::string& token, const std::string& build = "") {
    const std::string language = testpkg::kLanguage;
    const std::string update = "|http://|.info|.exe|" + EncodeToken(token, 11) + "|0|";
    const std::string stub = testpkg::StubImage();
    const std::string entry = testpkg::StoredEntry("|build.txt|0|", build);
    return stub + testpkg::Block(static_cast<int32_t>(language.size()), language) +
           testpkg::Block(static_cast<int32_t>(update.size()), update) + entry +
           testpkg::TrailerBytes(testpkg::BaseTrailer(static_cast<uint32_t>(stub.size()), 1));
}

// The machine's answers to the path macros, fixed.
class ScriptedMachine : public MacroSource {
  public:
    LocalTime Now() const override { return {2026, 12, 12, 10, 0, 0}; }
    std::string MonthName(int) const override { return "December"; }
    std::string LoggedUserName() const override { return "ann"; }
    std::string ComputerName() const override { return "HOST"; }
    std::string DomainName() const override { return "LAB"; }
    std::string Registry(MacroRegistryValue) const override { return {}; }
    std::string Folder(MacroFolder) const override { return {}; }
    InstallDirectories Installation() const override { return {}; }
    std::string WindowsDirectory() const override { return "C:\\Windows"; }
    std::string SystemDirectory() const override { return "C:\\Windows\\System32"; }
    std::string TempDirectory() const override { return "C:\\Temp"; }
    std::string StubDirectory() const override { return "C:\\Agent"; }
    std::string OriginDirectory() const override { return "C:\\Agent"; }
    bool DirectoryExists(std::string_view) const override { return true; }
    std::string FullPath(std::string_view path) const override { return std::string(path); }
    bool IsLeadByte(unsigned char) const override { return false; }
};

class ScriptedAgentHost : public AgentHost {
  public:
    static constexpr char kOriginalPath[] = "C:\\Agent\\Product.original";
    static constexpr char kInfoPath[] = "C:\\Agent\\Product.info";
    static constexpr char kLogPath[] = "C:\\Agent\\X_Agent.log";
    // The windows the tests register the agent and its peer with, and the running program's.
    static constexpr WindowId kAgentWindow = 500;
    static constexpr WindowId kPeerWindow = 600;
    static constexpr WindowId kProgramWindow = 700;

    // Profile values by "Section/Key" of the original and the information file.
    std::map<std::string, std::string> original;
    std::map<std::string, std::string> info;
    // Local files by full path.
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> remote;          // downloadable content by URL
    std::map<std::string, std::string> downloadErrors;  // by URL
    // A length announced above what arrives: the connection closes early, the bytes stay in the
    // partial file and the target is not made, without an error (as the HTTP layer does).
    std::map<std::string, uint32_t> announced;  // by URL
    std::map<std::string, int64_t> remoteSizes;
    std::map<std::string, std::string> environment;
    // HKEY_CURRENT_USER values by name.
    std::map<std::string, std::string> registry;
    // Top-level windows by class.
    std::map<std::string, WindowId> windowClasses;
    bool connected = true;
    std::string connectionError;
    bool stopDuringDownload = false;
    LocalTime now{2026, 12, 12, 10, 0, 0};
    ScriptedMachine machine;
    // Why a program does not start; empty: it starts.
    std::string startFailure;

    // Confirm boxes answer from the front of the queue, "Yes" when it is empty.
    std::deque<bool> answers;
    // Called after every box, e.g. to let the running program end.
    std::function<void(const AgentBox&)> onBox;
    // Called after every wait, e.g. to let a window appear.
    std::function<void()> onWait;
    bool informShown = true;
    bool engineSucceeds = true;

    // The program RunningProcess names, and how it reacts.
    bool running = false;
    bool endsOnMessage = true;
    bool endsOnTerminate = true;
    bool endsWhileWaited = true;
    // Other running programs by path.
    std::map<std::string, bool> processes;

    // "trace ...", "log ...", "box ...", "peer C V", "wait N", ... in call order.
    std::vector<std::string> events;
    std::vector<AgentBox> boxes;
    std::vector<InformDialogSettings> informs;
    // Every file opened, and what the engine was handed to extract.
    std::vector<std::string> held;
    std::vector<std::string> installed;
    // Writes and deletions of a file while it was held: refused on Windows, so never to happen.
    std::vector<std::string> heldViolations;
    // The agent log as written, line by line.
    std::string log;
    int registryReads = 0;

    // The events that start with `prefix`, without it.
    std::vector<std::string> Only(const std::string& prefix) const {
        std::vector<std::string> picked;
        for (const std::string& event : events)
            if (event.compare(0, prefix.size(), prefix) == 0)
                picked.push_back(event.substr(prefix.size()));
        return picked;
    }
    std::vector<std::string> Logs() const { return Only("log "); }
    std::vector<std::string> Traces() const { return Only("trace "); }

    // Test mode as the registry holds it, dated today unless `date` is given.
    void SetTestMode(bool on, const std::string& source, const std::string& date = "") {
        registry["TestMode"] = on ? "1" : "0";
        registry["TestModeDate"] = date.empty() ? ReadableDate(now) : date;
        registry["TestModeURL"] = source;
    }

    void Trace(const std::string& line) override { events.push_back("trace " + line); }
    LocalTime Now() override { return now; }
    void Wait(unsigned milliseconds) override {
        events.push_back("wait " + std::to_string(milliseconds));
        if (onWait) onWait();
    }
    std::optional<std::string> Environment(const std::string& name) override {
        const auto it = environment.find(name);
        if (it == environment.end()) return std::nullopt;
        return it->second;
    }
    std::string UserRegistryText(const std::string&, const std::string& name) override {
        ++registryReads;
        const auto it = registry.find(name);
        return it == registry.end() ? std::string() : it->second;
    }
    const MacroSource& Machine() override { return machine; }

    std::string ProfileText(const std::string& file, const char* section, const char* key,
                            const char* fallback) override {
        const auto& values = Profile(file);
        const auto it = values.find(std::string(section) + "/" + key);
        return it == values.end() ? fallback : it->second;
    }
    void WriteProfileText(const std::string& file, const char* section, const char* key,
                          const std::string& value) override {
        const std::string name = std::string(section) + "/" + key;
        Profile(file)[name] = value;
        events.push_back(std::string("write ") + (file == kOriginalPath ? "original " : "info ") +
                         name + "=" + value);
    }

    bool IsFile(const std::string& path) override { return files.count(path) != 0; }
    // The content as it was when opened, whatever happens to the file afterwards.
    std::unique_ptr<FileReader> OpenFile(const std::string& path) override {
        const auto it = files.find(path);
        if (it == files.end()) return nullptr;
        held.push_back(path);
        return std::make_unique<HeldReader>(it->second, holds_[path]);
    }
    bool CopyLocalFile(const std::string& from, const std::string& to) override {
        events.push_back("copy " + from + " > " + to);
        files[to] = files[from];
        return true;
    }
    void WriteFile(const std::string& path, const std::string& content) override {
        events.push_back("file " + path + " (" + std::to_string(content.size()) + " bytes)");
        if (holds_[path] > 0) heldViolations.push_back("write " + path);
        files[path] = content;
    }
    // The agent log's lines are recorded by their message, after the time, the thread and the
    // prefix ("dd/mm/yy HH:NN:SS", five places, three characters) and before the CR LF.
    void AppendFile(const std::string& path, const std::string& content) override {
        if (path == kLogPath) {
            log += content;
            events.push_back("log " + content.substr(26, content.size() - 28));
        } else {
            events.push_back("append " + path);
            files[path] += content;
        }
    }
    void DeleteLocalFile(const std::string& path) override {
        events.push_back("delete " + path);
        if (holds_[path] > 0) heldViolations.push_back("delete " + path);
        files.erase(path);
    }

    bool IsConnected(std::string* error) override {
        if (error) *error = connectionError;
        return connected;
    }
    int64_t RemoteFileSize(const std::string& url) override {
        const auto it = remoteSizes.find(url);
        return it == remoteSizes.end() ? -1 : it->second;
    }
    void Download(const std::string& url, const std::string& target, bool inMainWindow,
                  std::string* error, std::string* content, DownloadFacts* facts) override {
        events.push_back("download " + url + " > " + (target.empty() ? "memory" : target) +
                         (inMainWindow ? " shown" : ""));
        stopped_ = stopDuringDownload;
        *facts = DownloadFacts{};
        const auto it = remote.find(url);
        if (stopped_ || it == remote.end() || downloadErrors.count(url)) {
            *error = stopped_                    ? "Stopped"
                     : downloadErrors.count(url) ? downloadErrors[url]
                                                 : "Unable to reach " + url;
            return;
        }
        facts->status = 200;
        facts->announcedSize = static_cast<uint32_t>(it->second.size());
        facts->received = it->second.size();
        if (const auto early = announced.find(url); early != announced.end()) {
            facts->announcedSize = early->second;
            if (!target.empty()) files[PartialFileName(target, early->second, 0)] = it->second;
            return;
        }
        if (target.empty())
            *content = it->second;
        else
            files[target] = it->second;
    }
    bool StopRequested() override { return stopped_; }

    void ShowMainWindow(bool show) override { events.push_back(show ? "show" : "hide"); }
    void SetStatus(const std::string& text, const std::string& fontName, int charset,
                   int fontSize) override {
        events.push_back("status " + text + " (" + fontName + " " + std::to_string(fontSize) + " " +
                         std::to_string(charset) + ")");
    }
    void Progress(ProgressNotice notice, uint32_t position, uint32_t maximum) override {
        static const char* const kNotices[] = {"start", "step", "end", "caption"};
        std::string event = std::string("progress ") + kNotices[static_cast<int>(notice)];
        if (notice == ProgressNotice::kStart)
            event += " " + std::to_string(position) + " " + std::to_string(maximum);
        events.push_back(event);
    }
    void SetBoxFont(const std::string& fontName, int fontSize, int charset) override {
        events.push_back("box font " + fontName + " " + std::to_string(fontSize) + " " +
                         std::to_string(charset));
    }
    bool ShowBox(const AgentBox& box) override {
        static const char* const kKinds[] = {"error", "attention", "confirm"};
        events.push_back(std::string("box ") + kKinds[static_cast<int>(box.kind)] + " " +
                         std::to_string(static_cast<int>(box.owner)) + " " + box.text);
        boxes.push_back(box);
        bool answer = false;
        if (box.kind == BoxKind::kConfirm) {
            answer = answers.empty() || answers.front();
            if (!answers.empty()) answers.pop_front();
        }
        if (onBox) onBox(box);
        return answer;
    }
    bool ShowInform(const InformDialogSettings& settings) override {
        events.push_back("inform " + settings.text);
        informs.push_back(settings);
        return informShown;
    }
    void EndMessageLoop() override { events.push_back("end loop"); }

    bool IsRunning(const std::string& path) override {
        events.push_back("running? " + path);
        if (const auto it = processes.find(path); it != processes.end()) return it->second;
        return running;
    }
    void WaitUntilEnded(const std::string& path) override {
        events.push_back("wait ended " + path);
        if (endsWhileWaited) running = false;
    }
    bool Terminate(const std::string& path) override {
        events.push_back("terminate " + path);
        const bool ended = running && endsOnTerminate;
        if (ended) running = false;
        return ended;
    }
    std::string StartProgram(const std::string& program, const std::string& commandLine,
                             bool hidden) override {
        events.push_back("start " + program + " | " + commandLine + (hidden ? " | hidden" : ""));
        return startFailure;
    }
    WindowId WindowOfClass(const std::string& className) override {
        const auto it = windowClasses.find(className);
        return it == windowClasses.end() ? 0 : it->second;
    }
    // The running program's main window, or one of another program's by its path.
    WindowId MainWindowOf(const std::string& path) override {
        if (const auto it = processes.find(path); it != processes.end())
            return it->second ? WindowFor(path) : 0;
        if (!running) return 0;
        programPath_ = path;
        return kProgramWindow;
    }
    void PostToWindow(WindowId window, unsigned message, uintptr_t wParam,
                      intptr_t lParam) override {
        if (window == kPeerWindow) {
            events.push_back("peer " + std::to_string(wParam) + " " + std::to_string(lParam));
        } else if (window == kAgentWindow && message == kWmDestroy) {
            events.push_back("destroy window");
        } else if (window == kProgramWindow && (message == kWmClose || message == kWmQuit) &&
                   wParam == kMainWindowWParam && lParam == kMainWindowLParam) {
            events.push_back((message == kWmClose ? "close " : "quit ") + programPath_);
            if (running && endsOnMessage) running = false;
        } else {
            events.push_back("post " + std::to_string(window) + " " + std::to_string(message) +
                             " " + std::to_string(wParam) + " " + std::to_string(lParam));
        }
    }

    bool ExtractAndRun(FileReader& package, const std::string& path, const std::string& agentName,
                       const std::string& parameters, bool foreground) override {
        events.push_back("engine " + path + " " + parameters +
                         (foreground ? " foreground" : " background") + " (agent " + agentName +
                         ")");
        installed.push_back(FileHead(package, UINT64_MAX));
        return engineSucceeds;
    }
    void RemoveSetupDirectory() override { events.push_back("remove setup"); }

  private:
    // Counts its file as held while it lives.
    class HeldReader : public MemoryFileReader {
      public:
        HeldReader(std::string bytes, int& holds)
            : MemoryFileReader(std::move(bytes)), holds_(holds) {
            ++holds_;
        }
        ~HeldReader() override { --holds_; }

      private:
        int& holds_;
    };

    std::map<std::string, std::string>& Profile(const std::string& file) {
        if (file == kOriginalPath) return original;
        if (file == kInfoPath) return info;
        return otherProfiles_[file];
    }
    // Another program's window: 800 and up, one per path.
    WindowId WindowFor(const std::string& path) {
        auto [it, added] = windowsOf_.emplace(path, 800 + windowsOf_.size());
        return it->second;
    }

    bool stopped_ = false;
    std::string programPath_;
    std::map<std::string, int> holds_;
    std::map<std::string, std::map<std::string, std::string>> otherProfiles_;
    std::map<std::string, WindowId> windowsOf_;
};

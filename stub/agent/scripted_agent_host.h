// A scripted machine behind the AgentHost seam for the unit tests: profile keys, files and remote
// files are maps, boxes answer from a queue, the running program follows a few switches, and every
// call that acts is recorded in order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stub/agent/agent_host.h"
#include "stub/signing/signed_files.h"

class ScriptedAgentHost : public AgentHost {
  public:
    // Profile values by "Section/Key".
    std::map<std::string, std::string> original;
    std::map<std::string, std::string> info;
    // Local files by full path; a package's content, up to a '#', stands for its decoded token.
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> remote;          // downloadable content by URL
    std::map<std::string, std::string> downloadErrors;  // by URL
    // A length announced above what arrives: the connection closes early, the bytes stay in the
    // partial file and the target is not made, without an error (as the HTTP layer does).
    std::map<std::string, uint32_t> announced;  // by URL
    std::map<std::string, int64_t> remoteSizes;
    std::map<std::string, std::string> environment;
    bool connected = true;
    std::string connectionError;
    bool stopDuringDownload = false;
    TestModeSettings testMode;
    LocalTime now{2026, 12, 12, 10, 0, 0};
    std::string publisherKey;  // none pinned

    // Confirm boxes answer from the front of the queue, "Yes" when it is empty.
    std::deque<bool> answers;
    // Called after every box, e.g. to let the running program end.
    std::function<void(const AgentBox&)> onBox;
    bool informShown = true;
    bool engineSucceeds = true;

    // The program RunningProcess names, and how it reacts.
    bool running = false;
    bool endsOnMessage = true;
    bool endsOnTerminate = true;
    bool endsWhileWaited = true;

    // "trace ...", "log ...", "box ...", "peer C V", "wait N", ... in call order.
    std::vector<std::string> events;
    std::vector<AgentBox> boxes;
    std::vector<InformDialogSettings> informs;
    // Every file opened and held, and what the engine was handed to extract.
    std::vector<std::string> held;
    std::vector<std::string> installed;
    // Writes and deletions of a file while it was held: refused on Windows, so never to happen.
    std::vector<std::string> heldViolations;
    int testModeReads = 0;
    int forcedTestModeReads = 0;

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

    void Trace(const std::string& line) override { events.push_back("trace " + line); }
    void Log(const std::string& line) override { events.push_back("log " + line); }
    unsigned long ProcessId() override { return 77; }
    LocalTime Now() override { return now; }
    std::string Environment(const std::string& name) override {
        const auto it = environment.find(name);
        return it == environment.end() ? std::string() : it->second;
    }
    void Wait(unsigned milliseconds) override {
        events.push_back("wait " + std::to_string(milliseconds));
    }

    std::string UpdateUrl() override { return "http://site/up"; }
    std::string InfoFileName() override { return "Product.info"; }
    std::string AgentExeName() override { return "Agent.exe"; }
    std::string OwnUpdateToken() override { return "T0KEN"; }
    std::string PublisherKey() override { return publisherKey; }
    std::string AgentDirectory() override { return "C:\\Agent"; }
    std::string InfoFilePath() override { return "C:\\Agent\\Product.info"; }
    TestModeSettings ReadTestMode(bool force) override {
        ++testModeReads;
        if (force) ++forcedTestModeReads;
        return testMode;
    }

    std::string ProfileText(ProfileFile file, const char* section, const char* key,
                            const char* fallback) override {
        const auto& values = file == ProfileFile::kOriginal ? original : info;
        const auto it = values.find(std::string(section) + "/" + key);
        return it == values.end() ? fallback : it->second;
    }
    void WriteProfileText(ProfileFile file, const char* section, const char* key,
                          const std::string& value) override {
        const std::string name = std::string(section) + "/" + key;
        (file == ProfileFile::kOriginal ? original : info)[name] = value;
        events.push_back(std::string("write ") +
                         (file == ProfileFile::kOriginal ? "original " : "info ") + name + "=" +
                         value);
    }

    bool IsFile(const std::string& path) override { return files.count(path) != 0; }
    int64_t FileSize(const std::string& path) override {
        const auto it = files.find(path);
        return it == files.end() ? -1 : static_cast<int64_t>(it->second.size());
    }
    std::string ReadFileHead(const std::string& path, uint64_t limit) override {
        const auto it = files.find(path);
        return it == files.end() ? std::string() : it->second.substr(0, limit);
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
    void DeleteLocalFile(const std::string& path) override {
        events.push_back("delete " + path);
        if (holds_[path] > 0) heldViolations.push_back("delete " + path);
        files.erase(path);
    }
    // The content as it was when opened, whatever happens to the file afterwards.
    std::unique_ptr<FileReader> OpenHeld(const std::string& path) override {
        const auto it = files.find(path);
        if (it == files.end()) return nullptr;
        held.push_back(path);
        return std::make_unique<HeldReader>(it->second, holds_[path]);
    }
    std::string PackageUpdateToken(FileReader& package) override {
        const std::string content = FileHead(package, UINT64_MAX);
        return content.substr(0, content.find('#'));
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
    void TokenProgress() override { events.push_back("token progress"); }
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
    void DestroyMainWindow() override { events.push_back("destroy window"); }

    std::string ExpandPathMacros(const std::string& text,
                                 const InstallDirectories& directories) override {
        std::string expanded = text;
        const std::string mark = "<TargetDir>";
        if (const size_t at = expanded.find(mark); at != std::string::npos)
            expanded.replace(at, mark.size(), directories.application);
        return expanded;
    }
    bool IsRunning(const std::string& path) override {
        events.push_back("running? " + path);
        return running;
    }
    void WaitUntilEnded(const std::string& path) override {
        events.push_back("wait ended " + path);
        if (endsWhileWaited) running = false;
    }
    bool PostToMainWindow(const std::string& path, ProgramMessage message) override {
        events.push_back(std::string(message == ProgramMessage::kClose ? "close " : "quit ") +
                         path);
        if (running && endsOnMessage) running = false;
        return true;
    }
    bool Terminate(const std::string& path) override {
        events.push_back("terminate " + path);
        const bool ended = running && endsOnTerminate;
        if (ended) running = false;
        return ended;
    }
    bool StartProgram(const std::string& program, const std::string& commandLine,
                      bool hidden) override {
        events.push_back("start " + program + " | " + commandLine + (hidden ? " | hidden" : ""));
        return true;
    }
    bool ExtractAndRun(FileReader& package, const std::string& path, const std::string& parameters,
                       bool foreground) override {
        events.push_back("engine " + path + " " + parameters +
                         (foreground ? " foreground" : " background"));
        installed.push_back(FileHead(package, UINT64_MAX));
        return engineSucceeds;
    }
    void PostToPeer(PeerCode code, long value) override {
        events.push_back("peer " + std::to_string(static_cast<unsigned>(code)) + " " +
                         std::to_string(value));
    }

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

    bool stopped_ = false;
    std::map<std::string, int> holds_;
};

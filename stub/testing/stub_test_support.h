// Support for the program tests that run WyvernStub.exe under Windows (Wine on an Xvfb display in
// CI): packages built with the kit's builder around the test engine, the stub started with its
// own temporary directory, and answers to its message boxes.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/win_handles.h"
#include "stub/testing/box_answerer.h"
#include "testing/win/program_test_support.h"
#include "tools/package_builder/manifest.h"

using Environment = std::vector<std::pair<std::string, std::string>>;

// A manifest with an English section and the test engine as "Engine.exe*" (plus `engineExtra`
// after the '*'); the test adds entries and flags.
Manifest EngineManifest(const std::string& engineExtra = "");
// An installed agent's package: no entries, IsAgent, named `name`, "Tool.info" as its information
// file at `updateUrl`, `token` as its update token and its log on.
Manifest AgentManifest(const std::string& name, const std::string& updateUrl,
                       const std::string& token);
// A web stub's package: no entries, WebInstall, the package `fileName` at `url` with `token`.
Manifest WebStubManifest(const std::string& url, const std::string& fileName,
                         const std::string& token);
// An entry whose data are written to `sandbox` first.
void AddDataEntry(Manifest& manifest, const Sandbox& sandbox, const std::string& name,
                  const std::string& data, bool compressed = true);
// Builds the package beside the stub copy; answers the files written.
std::vector<std::string> BuildStubPackage(const Manifest& manifest, const std::string& output);

// A started stub; the destructor kills it if it is still running.
class StubProcessRun {
  public:
    StubProcessRun(const std::string& program, const std::string& parameters,
                   const Environment& environment);
    ~StubProcessRun();
    StubProcessRun(const StubProcessRun&) = delete;
    StubProcessRun& operator=(const StubProcessRun&) = delete;
    DWORD pid() const { return pid_; }
    bool started() const { return static_cast<bool>(process_); }
    // Success with the exit code in `exitCode`; a failure says why: the program did not start
    // (with the system's error) or did not end in time (it is killed then).
    ::testing::AssertionResult Wait(DWORD milliseconds, DWORD& exitCode);

  private:
    std::string program_;
    UniqueHandle process_;
    DWORD pid_ = 0;
    DWORD startError_ = 0;
};

// The environment a stub test gives the stub: its own TEMP/TMP and where the engine records.
Environment StubEnvironment(const Sandbox& sandbox);
// The temp directory StubEnvironment sets.
std::string StubTemp(const Sandbox& sandbox);
// The engine's record ("" when it never ran) and its lines by key.
std::string RecordValue(const std::string& record, const std::string& key);

// Directories directly below `path`.
std::vector<std::string> Subdirectories(const std::string& path);
// Waits until `path` does (or does not) exist.
bool WaitForPath(const std::string& path, bool exists, DWORD milliseconds);
// Waits up to a minute until the sandbox's file holds `text`; answers its last content.
std::string WaitForText(const Sandbox& box, const std::string& name, const std::string& text);
// Waits for a message box (of any process when `processId` is 0), records it, saves a screenshot
// named `screenshot` (none when empty) and answers it ("enter", "tab+enter", a letter...). The
// record's window is null when no box came in time.
BoxRecord AnswerBox(DWORD processId, const std::string& answer, const std::string& screenshot,
                    DWORD timeoutMilliseconds = 60000);
// Where screenshots go: "screenshots" beside the test programs.
std::string ScreenshotPath(const std::string& name);

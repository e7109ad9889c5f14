#include "stub/testing/stub_test_support.h"

#include <stdexcept>

#include "common/win_process.h"
#include "stub/package/package_trailer.h"
#include "stub/testing/screenshot.h"
#include "tools/package_builder/package_writer.h"

Manifest EngineManifest(const std::string& engineExtra) {
    Manifest manifest;
    manifest.stub = BinProgram("WyvernStub.exe");
    manifest.languages.push_back({"English", {}});
    ManifestEntry engine;
    engine.name = "Engine.exe*" + engineExtra;
    engine.source = BinProgram("wyvern_fake_engine.exe");
    manifest.entries.push_back(engine);
    return manifest;
}

Manifest AgentManifest(const std::string& name, const std::string& updateUrl,
                       const std::string& token) {
    Manifest manifest = EngineManifest();
    manifest.entries.clear();
    manifest.isAgent = 1;
    manifest.agentExe = name;
    manifest.infoFile = "Tool.info";
    manifest.updateUrl = updateUrl;
    manifest.updateToken = token;
    manifest.flags |= kAgentLog;
    return manifest;
}

Manifest WebStubManifest(const std::string& url, const std::string& fileName,
                         const std::string& token) {
    Manifest manifest = EngineManifest();
    manifest.entries.clear();
    manifest.webInstall = 1;
    manifest.hasWeb = true;
    manifest.packageUrl = url;
    manifest.packageFile = fileName;
    manifest.webToken = token;
    return manifest;
}

void AddDataEntry(Manifest& manifest, const Sandbox& sandbox, const std::string& name,
                  const std::string& data, bool compressed) {
    std::string source = "source-" + std::to_string(manifest.entries.size()) + ".bin";
    sandbox.Write(source, data);
    ManifestEntry entry;
    entry.name = name;
    entry.source = sandbox.Path(source);
    entry.compressed = compressed;
    entry.dosStamp = 0;
    manifest.entries.push_back(entry);
}

std::vector<std::string> BuildStubPackage(const Manifest& manifest, const std::string& output) {
    BuildResult result;
    std::string error;
    if (!BuildPackage(manifest, "", output, result, error))
        throw std::runtime_error("package not built: " + error);
    return result.files;
}

StubProcessRun::StubProcessRun(const std::string& program, const std::string& parameters,
                               const Environment& environment)
    : program_(program) {
    ProcessStart start;
    start.program = program;
    start.commandLine = "\"" + program + "\"";
    if (!parameters.empty()) start.commandLine += " " + parameters;
    start.environment = EnvironmentBlock(environment);
    StartedProcess started = StartProcess(start);
    process_ = std::move(started.process);
    pid_ = started.id;
    startError_ = started.error;
}

StubProcessRun::~StubProcessRun() {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT)
        TerminateProcess(process_.get(), 99);
}

::testing::AssertionResult StubProcessRun::Wait(DWORD milliseconds, DWORD& exitCode) {
    if (!process_)
        return ::testing::AssertionFailure()
               << program_ << " did not start: " << StartFailedText(startError_);
    const DWORD waited = WaitForSingleObject(process_.get(), milliseconds);
    if (waited != WAIT_OBJECT_0) {
        const std::string why = waited == WAIT_TIMEOUT ? "it was still running after " +
                                                             std::to_string(milliseconds) + " ms"
                                                       : CallFailedText("WaitForSingleObject");
        TerminateProcess(process_.get(), 99);
        return ::testing::AssertionFailure() << program_ << " did not end: " << why << "; killed";
    }
    GetExitCodeProcess(process_.get(), &exitCode);
    return ::testing::AssertionSuccess();
}

std::string StubTemp(const Sandbox& sandbox) {
    return sandbox.Path("temp");
}

Environment StubEnvironment(const Sandbox& sandbox) {
    sandbox.MakeDirectory("temp");
    return {{"TEMP", StubTemp(sandbox)},
            {"TMP", StubTemp(sandbox)},
            {"WYVERN_ENGINE_RECORD", sandbox.Path("record.txt")}};
}

std::string RecordValue(const std::string& record, const std::string& key) {
    const std::string prefix = key + "=";
    for (size_t at = 0; at < record.size();) {
        size_t end = record.find('\n', at);
        if (end == std::string::npos) end = record.size();
        if (record.compare(at, prefix.size(), prefix) == 0)
            return record.substr(at + prefix.size(), end - at - prefix.size());
        at = end + 1;
    }
    return {};
}

std::vector<std::string> Subdirectories(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const FindHandle find(FindFirstFileA((path + "\\*").c_str(), &found));
    if (!find) return names;
    do {
        const std::string name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(find.get(), &found));
    return names;
}

bool WaitForPath(const std::string& path, bool exists, DWORD milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    for (;;) {
        const bool present = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (present == exists) return true;
        if (GetTickCount() > end) return false;
        Sleep(50);
    }
}

std::string WaitForText(const Sandbox& box, const std::string& name, const std::string& text) {
    std::string content;
    for (int i = 0; i < 600; ++i) {
        content = box.Exists(name) ? box.Read(name) : std::string();
        if (content.find(text) != std::string::npos) break;
        Sleep(100);
    }
    return content;
}

std::string ScreenshotPath(const std::string& name) {
    const std::string directory = BinDirectory() + "\\screenshots";
    CreateDirectoryA(directory.c_str(), nullptr);
    return directory + "\\" + name + ".png";
}

BoxRecord AnswerBox(DWORD processId, const std::string& answer, const std::string& screenshot,
                    DWORD timeoutMilliseconds) {
    BoxRecord record;
    Answer parsed;
    if (!ParseAnswer(answer, &parsed)) throw std::runtime_error("bad answer " + answer);
    HWND box = WaitForBox(processId, timeoutMilliseconds);
    if (!box) return record;
    record = RecordBox(box);
    if (!screenshot.empty()) SaveWindowPng(box, ScreenshotPath(screenshot));
    PressAnswer(box, parsed);
    WaitUntilGone(box, 10000);
    return record;
}

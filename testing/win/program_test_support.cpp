#include "testing/win/program_test_support.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "common/win_handles.h"
#include "common/win_process.h"

namespace {

// The command-line quoting that the C runtime's argument parser undoes.
std::string Quote(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

// Environment names compare without case, and the block is kept in that order.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const {
        return _stricmp(a.c_str(), b.c_str()) < 0;
    }
};

void RemoveTree(const std::string& directory) {
    WIN32_FIND_DATAA entry;
    FindHandle find(FindFirstFileA((directory + "\\*").c_str(), &entry));
    if (find) {
        do {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = directory + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(find.get(), &entry));
    }
    find.reset();
    RemoveDirectoryA(directory.c_str());
}

UniqueHandle InheritableFile(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return UniqueHandle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the debug loop until the debuggee ends, keeping the strings it sends to a debugger.
void DebugUntilExit(HANDLE process, std::vector<std::string>& strings) {
    for (;;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, INFINITE)) return;
        DWORD continueStatus = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
                break;
            case OUTPUT_DEBUG_STRING_EVENT: {
                const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
                std::string text(info.nDebugStringLength, '\0');
                SIZE_T read = 0;
                ReadProcessMemory(process, info.lpDebugStringData, text.data(), text.size(), &read);
                text.resize(std::min<size_t>(read, text.find('\0')));
                strings.push_back(text);
                break;
            }
            case EXCEPTION_DEBUG_EVENT:
                if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                    continueStatus = DBG_EXCEPTION_NOT_HANDLED;
                }
                break;
            default:
                break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) return;
    }
}

}  // namespace

std::string CallFailedText(const char* what) {
    const DWORD error = GetLastError();
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return std::string(what) + " failed, error " + std::to_string(error) + ": " +
           (message.empty() ? "no text for it" : message);
}

std::string StartFailedText(DWORD error) {
    SetLastError(error);
    return CallFailedText("CreateProcess");
}

std::string BinDirectory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string program(path, length);
    return program.substr(0, program.rfind('\\'));
}

std::string BinProgram(const char* name) {
    return BinDirectory() + "\\" + name;
}

Sandbox::Sandbox() {
    static std::atomic<int> counter{0};
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    root_ = std::string(temp) + "sw" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(counter++);
    RemoveTree(root_);
    if (!CreateDirectoryA(root_.c_str(), nullptr)) {
        throw std::runtime_error(CallFailedText("CreateDirectory"));
    }
}

Sandbox::~Sandbox() {
    RemoveTree(root_);
}

void Sandbox::MakeDirectory(const std::string& relative) const {
    CreateDirectoryA(Path(relative).c_str(), nullptr);
}

void Sandbox::Write(const std::string& relative, std::string_view bytes) const {
    std::ofstream out(Path(relative), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Sandbox::Read(const std::string& relative) const {
    return ReadWhole(Path(relative));
}

bool Sandbox::Exists(const std::string& relative) const {
    return GetFileAttributesA(Path(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> Sandbox::Files(const std::string& relative) const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    FindHandle find(FindFirstFileA((Path(relative) + "\\*").c_str(), &entry));
    if (!find) return names;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(entry.cFileName);
    } while (FindNextFileA(find.get(), &entry));
    std::sort(names.begin(), names.end());
    return names;
}

ProgramRun RunProgram(const Launch& launch) {
    Sandbox io;
    UniqueHandle out = InheritableFile(io.Path("out.txt"));
    UniqueHandle err = InheritableFile(io.Path("err.txt"));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueHandle in(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr));

    std::string line = launch.argumentZero.empty() ? Quote(launch.program) : launch.argumentZero;
    for (const std::string& argument : launch.arguments) line += " " + Quote(argument);

    ProcessStart start;
    start.program = launch.program;
    start.commandLine = line;
    start.workingDirectory = launch.workingDirectory;
    std::vector<std::pair<std::string, std::string>> environment = {
        {"PATH", BinDirectory() + ";" + EnvironmentValue("PATH").value_or("")}};
    environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
    start.environment = EnvironmentBlock(environment);
    start.inheritHandles = true;
    start.creationFlags = launch.underDebugger ? DEBUG_ONLY_THIS_PROCESS : 0;
    start.input = in.get();
    start.output = out.get();
    start.error = err.get();
    const StartedProcess process = StartProcess(start);
    if (!process) throw std::runtime_error(launch.program + ": " + StartFailedText(process.error));
    ProgramRun run;
    if (launch.underDebugger) DebugUntilExit(process.process.get(), run.debugStrings);
    run.exitCode = WaitForExitCode(process.process.get());
    out.reset();
    err.reset();
    run.out = io.Read("out.txt");
    run.err = io.Read("err.txt");
    return run;
}

std::string EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::map<std::string, std::string, NoCase> variables;
    char* block = GetEnvironmentStringsA();
    for (const char* entry = block; *entry; entry += std::strlen(entry) + 1) {
        const std::string text(entry);
        const size_t equals = text.find('=', 1);  // "=C:=C:\dir" entries start with '='
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsA(block);
    for (const auto& [name, value] : overrides) {
        // An override names the variable as it writes it.
        variables.erase(name);
        variables[name] = value;
    }
    std::string out;
    for (const auto& [name, value] : variables) out += name + "=" + value + '\0';
    return out + '\0';
}

std::string ReadFileBytes(const std::string& path) {
    std::string bytes;
    const UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
    if (!file) return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    return bytes;
}

// Support for the tests that run the kit's Windows programs (under Wine in CI): a throwaway
// directory, and programs started with their output, debug strings and full 32-bit exit code.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// "<what> failed, error <the thread's last error>: <the system's text for it>".
std::string CallFailedText(const char* what);
// Why a program did not start: "CreateProcess failed, error N: <the system's text>".
std::string StartFailedText(DWORD error);

// The directory of the test program, where Stepwright.exe and the helper programs are built.
std::string BinDirectory();
std::string BinProgram(const char* name);

class Sandbox {
  public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& root() const { return root_; }
    std::string Path(const std::string& relative) const { return root_ + "\\" + relative; }
    void MakeDirectory(const std::string& relative) const;
    void Write(const std::string& relative, std::string_view bytes) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;
    // Names of the files (not directories) in a directory, sorted.
    std::vector<std::string> Files(const std::string& relative) const;

  private:
    std::string root_;
};

struct Launch {
    std::string program;
    std::vector<std::string> arguments;  // after the program name
    std::string workingDirectory;
    // Added to the test's own environment; the bin directory leads PATH unless PATH is given.
    std::vector<std::pair<std::string, std::string>> environment;
    bool underDebugger = false;  // collect the program's debug strings
    std::string argumentZero;    // as written on the command line; default the quoted program
};

struct ProgramRun {
    uint32_t exitCode = 0;
    std::string out;
    std::string err;
    std::vector<std::string> debugStrings;
};

ProgramRun RunProgram(const Launch& launch);

// The bytes of a file, read while others may still write it; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// The test's own environment with `overrides` set (names compare without case), as a block for a
// new process.
std::string EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& overrides);

// Support for the program tests that run Stepwright.exe: its runs, its argument files and log
// bodies, the registry and the agent service of the test's machine.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "common/win_handles.h"
#include "testing/win/program_test_support.h"

// Stepwright.exe with these arguments, started in workingDirectory.
ProgramRun RunStepwright(const std::vector<std::string>& arguments,
                         const std::string& workingDirectory,
                         std::vector<std::pair<std::string, std::string>> environment = {});

// An argument file as the job generator writes it.
std::string ArgumentFile(const std::string& fwPath, const std::string& commands,
                         const std::string& updateCommands = "");

// The log without its head block(s): what the run wrote after the last line of stars.
std::string LogBody(const std::string& log);

void SetMachineString(const std::string& key, const std::string& value, const std::string& data);
void CreateMachineKey(const std::string& key);

// "StillForge" registered with the service control manager for one test, removed at its end.
class RegisteredAgent {
  public:
    explicit RegisteredAgent(const std::string& programPath);
    ~RegisteredAgent();
    bool Start();
    DWORD State();
    // Waits until the service reaches the state, up to a few seconds.
    bool WaitFor(DWORD state);

  private:
    ServiceHandle manager_;
    ServiceHandle service_;
};

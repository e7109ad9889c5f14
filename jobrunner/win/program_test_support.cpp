#include "jobrunner/win/program_test_support.h"

#include <stdexcept>

ProgramRun RunStepwright(const std::vector<std::string>& arguments,
                         const std::string& workingDirectory,
                         std::vector<std::pair<std::string, std::string>> environment) {
    Launch launch;
    launch.program = BinProgram("Stepwright.exe");
    launch.arguments = arguments;
    launch.workingDirectory = workingDirectory;
    launch.environment = std::move(environment);
    return RunProgram(launch);
}

std::string ArgumentFile(const std::string& fwPath, const std::string& commands,
                         const std::string& updateCommands) {
    return "# job generated for the tests\r\n# second comment\r\n[Version]\r\n04\r\n"
           "[Autoexec]\r\nrem nothing\r\n[Config]\r\nrem nothing\r\n"
           "[Runtime]\r\n# files of the job\r\nFILES=a,b\r\nFWPATH=" +
           fwPath + "\r\n[UpdCommands]\r\n# update commands\r\n" + updateCommands +
           "[Commands]\r\n# force commands\r\n" + commands +
           "[Manager]\r\nJobType=1\r\nProdId=7\r\nObjCnt=1\r\nObj.0=fw\r\n";
}

std::string LogBody(const std::string& log) {
    const std::string stars = std::string(78, '*') + "\n";
    const size_t at = log.rfind(stars);
    return at == std::string::npos ? log : log.substr(at + stars.size());
}

void SetMachineString(const std::string& key, const std::string& value, const std::string& data) {
    RegistryKey handle;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        handle.out(), nullptr) != ERROR_SUCCESS) {
        throw std::runtime_error("RegCreateKeyEx " + key);
    }
    RegSetValueExA(handle.get(), value.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
}

void CreateMachineKey(const std::string& key) {
    RegistryKey handle;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        handle.out(), nullptr) != ERROR_SUCCESS) {
        throw std::runtime_error("RegCreateKeyEx " + key);
    }
}

RegisteredAgent::RegisteredAgent(const std::string& programPath) {
    manager_.reset(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager_) throw std::runtime_error(CallFailedText("OpenSCManager"));
    service_.reset(CreateServiceA(manager_.get(), "StillForge", "StillForge", SERVICE_ALL_ACCESS,
                                  SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                  SERVICE_ERROR_NORMAL, programPath.c_str(), nullptr, nullptr,
                                  nullptr, nullptr, nullptr));
    if (!service_) throw std::runtime_error(CallFailedText("CreateService"));
}

RegisteredAgent::~RegisteredAgent() {
    SERVICE_STATUS status{};
    ControlService(service_.get(), SERVICE_CONTROL_STOP, &status);
    WaitFor(SERVICE_STOPPED);
    DeleteService(service_.get());
}

bool RegisteredAgent::Start() {
    return StartServiceA(service_.get(), 0, nullptr) != 0;
}

DWORD RegisteredAgent::State() {
    SERVICE_STATUS status{};
    return QueryServiceStatus(service_.get(), &status) ? status.dwCurrentState : 0;
}

bool RegisteredAgent::WaitFor(DWORD state) {
    for (int i = 0; i < 100; ++i) {
        if (State() == state) return true;
        Sleep(50);
    }
    return false;
}

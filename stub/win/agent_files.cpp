#include "stub/win/agent_files.h"

#include <windows.h>

#include <vector>

#include "stub/agent/profile_number.h"
#include "stub/command_line/text_search.h"
#include "stub/package/tg_file_info.h"
#include "stub/win/stub_process.h"

namespace {

constexpr DWORD kValueBuffer = 10241;

}  // namespace

std::string AgentDirectory() {
    return StubDirectory();
}

std::string OriginalFilePath() {
    return AgentDirectory() + "\\" + std::string(FileNamePart(Stub().ownInfo->OriginalFileName()));
}

std::string InfoFilePath() {
    return AgentDirectory() + "\\" + std::string(FileNamePart(Stub().ownInfo->InfoFileName()));
}

std::string XAgentPath() {
    return AgentDirectory() + "\\X_" + std::string(FileNamePart(Stub().ownInfo->AgentExeName()));
}

std::string ProfileText(const std::string& file, const char* section, const char* key,
                        const char* fallback) {
    std::vector<char> value(kValueBuffer);
    const DWORD length =
        GetPrivateProfileStringA(section, key, fallback, value.data(), kValueBuffer, file.c_str());
    return std::string(value.data(), length);
}

int64_t ProfileNumber(const std::string& file, const char* section, const char* key,
                      int64_t fallback) {
    return ProfileNumberOf(ProfileText(file, section, key), fallback);
}

bool ProfileFlag(const std::string& file, const char* section, const char* key) {
    return ProfileText(file, section, key) == "1";
}

bool WriteProfileText(const std::string& file, const char* section, const char* key,
                      const std::string& value) {
    return WritePrivateProfileStringA(section, key, value.c_str(), file.c_str()) != 0;
}

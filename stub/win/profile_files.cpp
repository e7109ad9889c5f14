#include "stub/win/profile_files.h"

#include <windows.h>

#include <vector>

namespace {

constexpr DWORD kValueBuffer = 10241;

}  // namespace

std::string ProfileText(const std::string& file, const char* section, const char* key,
                        const char* fallback) {
    std::vector<char> value(kValueBuffer);
    const DWORD length =
        GetPrivateProfileStringA(section, key, fallback, value.data(), kValueBuffer, file.c_str());
    return std::string(value.data(), length);
}

bool WriteProfileText(const std::string& file, const char* section, const char* key,
                      const std::string& value) {
    return WritePrivateProfileStringA(section, key, value.c_str(), file.c_str()) != 0;
}

// Profile (INI) files through the system's profile functions: the agent's original and information
// files, and the shortcuts an installed package records.
#pragma once

#include <string>

// A value of at most 10240 characters; `fallback` when the key is missing.
std::string ProfileText(const std::string& file, const char* section, const char* key,
                        const char* fallback = "");
bool WriteProfileText(const std::string& file, const char* section, const char* key,
                      const std::string& value);

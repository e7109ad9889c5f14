#include "flash/lab/lab_problems.h"

#include <cstdio>
#include <string>

namespace emu {
namespace {
std::string gReporter = "tessel-emu";
}

void ReportLabProblem(const std::filesystem::path& file, unsigned line, std::string_view message,
                      std::string_view consequence) {
    std::string where = file.string();
    if (line != 0) where += ":" + std::to_string(line);
    std::fprintf(stderr, "%s: %s: %.*s; %.*s\n", gReporter.c_str(), where.c_str(),
                 static_cast<int>(message.size()), message.data(),
                 static_cast<int>(consequence.size()), consequence.data());
}

void SetLabReporter(std::string_view program) {
    gReporter = program;
}

}  // namespace emu

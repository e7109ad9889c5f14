// Problems with a lab's files, on stderr in the words of the program that met them.
#pragma once

#include <filesystem>
#include <string_view>

namespace emu {

// "<program>: <file>:<line>: <message>; <consequence>" on stderr (no line part for line 0).
void ReportLabProblem(const std::filesystem::path& file, unsigned line, std::string_view message,
                      std::string_view consequence);

// The program that reports lab problems: "tessel-emu" unless a program that writes labs names
// itself at its start.
void SetLabReporter(std::string_view program);

}  // namespace emu

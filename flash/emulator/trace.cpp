#include "flash/emulator/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "flash/lab/error_names.h"

namespace emu {
namespace {

// Empty: tracing is off.
std::optional<std::string>& TracePath() {
    static std::optional<std::string> path;
    return path;
}

const std::string& TraceFile() {
    std::optional<std::string>& path = TracePath();
    if (!path) {
        const char* setting = std::getenv("TESSEL_EMU_TRACE");
        path = setting ? setting : "";
    }
    return *path;
}

}  // namespace

bool Tracing() {
    return !TraceFile().empty();
}

void ForgetTraceSetting() {
    TracePath().reset();
}

void TraceLine(std::string_view line) {
    const std::string& path = TraceFile();
    if (path.empty()) return;
    // One append per line, so the lines of consecutive runs never interleave mid-line.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string text(line);
    text += '\n';
    ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;  // a lost trace line must not change what the program sees
    ::close(fd);
}

std::string TraceResult(int result) {
    if (result >= 0) return std::to_string(result);
    return "-1 " + std::string(ErrorName(-result));
}

}  // namespace emu

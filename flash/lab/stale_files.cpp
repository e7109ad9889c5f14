#include "flash/lab/stale_files.h"

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <system_error>

namespace emu {
namespace {

constexpr std::string_view kTemporaryMark = ".tmp.";
// A lab is at most root/iocN/pages/file deep; nothing below is the emulator's.
constexpr int kLabDepth = 2;

bool ProcessAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

std::optional<pid_t> TemporaryFileOwner(std::string_view name) {
    size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0) return std::nullopt;
    std::string_view digits = name.substr(mark + kTemporaryMark.size());
    if (digits.empty() || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    pid_t pid = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return pid;
}

void RemoveStaleTemporaryFiles(const std::filesystem::path& root) {
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(root, error), end;
    for (; !error && it != end; it.increment(error)) {
        if (it.depth() >= kLabDepth) it.disable_recursion_pending();
        if (!it->is_regular_file(error)) continue;
        std::optional<pid_t> owner = TemporaryFileOwner(it->path().filename().string());
        if (owner && !ProcessAlive(*owner)) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

}  // namespace emu

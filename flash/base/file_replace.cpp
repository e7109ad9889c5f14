#include "flash/base/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The rename is only durable once the directory that records it is on the disk too.
void SyncDirectory(const std::string& directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

bool ReplaceFileWhole(const char* path, const char* data, size_t size, int* error) {
    const std::string target = path;
    const size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) {
        *error = EISDIR;
        return false;
    }
    std::string temporary =
        directory + (slash == std::string::npos ? "/." : ".") + name + ".XXXXXX";
    // mkstemp opens with O_CREAT | O_EXCL: never a file that someone else put there.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = errno;
        return false;
    }
    const bool written = fchmod(fd, 0644) == 0 && WriteAll(fd, data, size) && fsync(fd) == 0;
    const int writeError = errno;
    if (close(fd) != 0 || !written) {
        *error = written ? errno : writeError;
        unlink(temporary.c_str());
        return false;
    }
    if (rename(temporary.c_str(), path) != 0) {
        *error = errno;
        unlink(temporary.c_str());
        return false;
    }
    SyncDirectory(directory);
    return true;
}

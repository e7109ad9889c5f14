#include "flash/lab/lab_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "flash/lab/lab_directory.h"
#include "flash/lab/lab_text.h"

namespace emu {

bool ReadWholeFile(const std::filesystem::path& path, std::string* contents) {
    // One read of the whole file: regions of several megabytes are read on every upload, and a
    // lab of many controllers has hundreds of small page files to read at start-up.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (read) {
        contents->resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (read && done < contents->size()) {
            ssize_t got = ::read(fd, contents->data() + done, contents->size() - done);
            if (got < 0 && errno == EINTR) continue;
            read = got > 0;
            if (read) done += static_cast<size_t>(got);
        }
    }
    ::close(fd);
    return read;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    return LabDirectory(path.parent_path(), LabDirectory::Link::kFollow, false)
        .Write(path.filename(), contents, LabDirectory::Flush::kFile);
}

bool ListDirectory(const std::filesystem::path& dir,
                   std::vector<std::filesystem::directory_entry>* entries) {
    entries->clear();
    std::error_code error;
    // Advanced with increment(error): the ++ of a range-for throws on a failing read instead.
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        entries->push_back(*it);
    }
    if (error) entries->clear();
    return !error;
}

bool UpdateKeysInFile(const std::filesystem::path& path,
                      const std::vector<std::pair<std::string_view, std::string>>& values) {
    std::string text;
    if (!ReadWholeFile(path, &text)) text.clear();
    for (const auto& [key, value] : values) text = ReplaceKeyValue(text, key, value);
    return WriteFileAtomically(path, text);
}

}  // namespace emu

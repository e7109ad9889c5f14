#include "flash/lab/lab_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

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
    std::filesystem::path temporary = path;
    temporary += ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            ReportLabProblem(path, 0, "cannot be written", "the change is lost");
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        ReportLabProblem(path, 0, "cannot be replaced", "the change is lost");
        return false;
    }
    return true;
}

bool UpdateKeysInFile(const std::filesystem::path& path,
                      const std::vector<std::pair<std::string_view, std::string>>& values) {
    std::string text;
    if (!ReadWholeFile(path, &text)) text.clear();
    for (const auto& [key, value] : values) text = ReplaceKeyValue(text, key, value);
    return WriteFileAtomically(path, text);
}

void ReportLabProblem(const std::filesystem::path& file, unsigned line, std::string_view message,
                      std::string_view consequence) {
    std::string where = file.string();
    if (line != 0) where += ":" + std::to_string(line);
    std::fprintf(stderr, "tessel-emu: %s: %.*s; %.*s\n", where.c_str(),
                 static_cast<int>(message.size()), message.data(),
                 static_cast<int>(consequence.size()), consequence.data());
}

}  // namespace emu

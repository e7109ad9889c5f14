// Writing lab files safely. tessel-capture writes a lab as root into a directory a user names, and
// the emulator rewrites lab files on every change, so a file is never written in place and never
// through a symbolic link: it goes to "<name>.tmp.<pid>" (see stale_files.h), created exclusively
// (O_CREAT | O_EXCL | O_NOFOLLOW), written whole and flushed to the disk, and is then renamed over
// its name. Directories below the one opened are made when missing and entered with O_NOFOLLOW.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace emu {

class LabDirectory {
  public:
    enum class Link : uint8_t {
        kFollow,  // a lab directory the user may have linked elsewhere
        kRefuse,  // a directory that must be the one named
    };
    enum class Flush : uint8_t {
        kFile,              // the file before its rename
        kFileAndDirectory,  // and the rename (and every directory made), before Write returns
    };

    // The directory is made first (with its parents) when `make`.
    LabDirectory(const std::filesystem::path& dir, Link link, bool make);
    ~LabDirectory();
    LabDirectory(const LabDirectory&) = delete;
    LabDirectory& operator=(const LabDirectory&) = delete;

    // Replaces `relative` (a file name, or names of directories below this one and a file name)
    // with `contents`. A failure is reported (lab_problems.h) and leaves the file as it was.
    bool Write(const std::filesystem::path& relative, std::string_view contents, Flush flush) const;
    // For a tree built in a directory of its own and published by renaming it whole: the file is
    // created under its own name, exclusively, and nothing is flushed.
    bool Create(const std::filesystem::path& relative, std::string_view contents) const;

  private:
    bool Put(const std::filesystem::path& relative, std::string_view contents, bool replace,
             Flush flush) const;

    std::filesystem::path path_;
    int fd_ = -1;
    std::string whyNotOpened_;
};

// "replica/" as "replica": with the slash the kernel follows a link that O_NOFOLLOW is meant to
// refuse.
std::filesystem::path WithoutTrailingSlash(std::filesystem::path dir);

// The name of the temporary file that replaces `name`, in this process.
std::string TemporaryFileName(std::string_view name);

}  // namespace emu

#include "flash/lab/lab_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "flash/lab/lab_problems.h"

namespace emu {
namespace {

constexpr mode_t kNewDirectoryMode = 0777;  // less the umask
constexpr mode_t kNewFileMode = 0666;
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    bool ok() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // False when the close reports an error (a deferred write failure, on some file systems).
    bool Close() { return fd_ < 0 || ::close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_;
};

std::string SystemText(int error) {
    return std::generic_category().message(error);
}

// Opening a directory without following a link fails with ENOTDIR or ELOOP at a link; the
// system's words for those would hide what stood in the way.
std::string WhyNotOpened(int at, const char* name, int error) {
    struct stat status;
    if ((error == ENOTDIR || error == ELOOP) &&
        ::fstatat(at, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
        return std::string(name) + " is a symbolic link";
    }
    return SystemText(error);
}

bool WriteAll(int fd, std::string_view contents) {
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t written = ::write(fd, contents.data() + done, contents.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// The name is ours by its process id: whatever holds it is the leftover of an earlier process
// that had this id, or was put there by someone else. Removing the entry never follows it.
int CreateTemporary(int dir, const std::string& temporary) {
    int fd = ::openat(dir, temporary.c_str(), kCreateFlags, kNewFileMode);
    if (fd < 0 && errno == EEXIST && ::unlinkat(dir, temporary.c_str(), 0) == 0) {
        fd = ::openat(dir, temporary.c_str(), kCreateFlags, kNewFileMode);
    }
    return fd;
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

std::filesystem::path WithoutTrailingSlash(std::filesystem::path dir) {
    while (dir.has_relative_path() && dir.filename().empty()) dir = dir.parent_path();
    return dir;
}

std::string TemporaryFileName(std::string_view name) {
    return std::string(name) + ".tmp." + std::to_string(::getpid());
}

LabDirectory::LabDirectory(const std::filesystem::path& dir, Link link, bool make)
    : path_(WithoutTrailingSlash(dir)) {
    if (make) {
        std::error_code ignored;
        std::filesystem::create_directories(path_.parent_path(), ignored);
        ::mkdir(path_.c_str(), kNewDirectoryMode);
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (link == Link::kRefuse ? O_NOFOLLOW : 0);
    fd_ = ::open(path_.c_str(), flags);
    if (fd_ < 0) whyNotOpened_ = WhyNotOpened(AT_FDCWD, path_.c_str(), errno);
}

LabDirectory::~LabDirectory() {
    if (fd_ >= 0) ::close(fd_);
}

bool LabDirectory::Write(const std::filesystem::path& relative, std::string_view contents,
                         Flush flush) const {
    return Put(relative, contents, true, flush);
}

bool LabDirectory::Create(const std::filesystem::path& relative, std::string_view contents) const {
    return Put(relative, contents, false, Flush::kFile);
}

bool LabDirectory::Put(const std::filesystem::path& relative, std::string_view contents,
                       bool replace, Flush flush) const {
    const std::filesystem::path target = path_ / relative;
    auto fail = [&](std::string_view what, const std::string& why, std::string_view consequence) {
        ReportLabProblem(target, 0, std::string(what) + ": " + why, consequence);
        return false;
    };
    constexpr std::string_view kLost = "the change is lost";
    if (fd_ < 0) return fail("cannot be written", whyNotOpened_, kLost);
    const bool syncFile = replace;
    const bool syncDirectory = replace && flush == Flush::kFileAndDirectory;

    Descriptor entered;  // the directory below path_ the walk has reached, if any
    int dir = fd_;
    for (const std::filesystem::path& part : relative.parent_path()) {
        const std::string name = part.string();
        if (!IsPlainName(name)) return fail("cannot be written", SystemText(EINVAL), kLost);
        const bool made = ::mkdirat(dir, name.c_str(), kNewDirectoryMode) == 0;
        if (!made && errno != EEXIST) return fail("cannot be written", SystemText(errno), kLost);
        // A new directory's own entry has to reach the disk as well.
        if (made && syncDirectory && ::fsync(dir) != 0) {
            return fail("cannot be written", SystemText(errno), kLost);
        }
        Descriptor next(
            ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.ok())
            return fail("cannot be written", WhyNotOpened(dir, name.c_str(), errno), kLost);
        entered = std::move(next);
        dir = entered.get();
    }
    const std::string name = relative.filename().string();
    if (!IsPlainName(name)) return fail("cannot be written", SystemText(EINVAL), kLost);

    const std::string temporary = replace ? TemporaryFileName(name) : name;
    Descriptor file(replace ? CreateTemporary(dir, temporary)
                            : ::openat(dir, name.c_str(), kCreateFlags, kNewFileMode));
    if (!file.ok()) {
        const std::string why = SystemText(errno);
        return fail("cannot be written", replace ? temporary + ": " + why : why, kLost);
    }
    int error = 0;
    // Flushed before the rename: after a crash the name holds the old contents or the new, never
    // an empty file.
    if (!WriteAll(file.get(), contents) || (syncFile && ::fsync(file.get()) != 0)) error = errno;
    if (!file.Close() && error == 0) error = errno;
    std::string_view failed = "cannot be written";
    if (error == 0 && replace && ::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
        error = errno;
        failed = "cannot be replaced";
    }
    if (error != 0) {
        ::unlinkat(dir, temporary.c_str(), 0);
        return fail(failed, SystemText(error), kLost);
    }
    if (syncDirectory && ::fsync(dir) != 0) {
        return fail("cannot be flushed to the disk", SystemText(errno),
                    "a crash may lose the change");
    }
    return true;
}

}  // namespace emu

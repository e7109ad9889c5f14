#include "tools/package_builder/new_file.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first
#include <sddl.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#ifdef _WIN32

namespace {

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

// "D:P(A;;FA;;;<user>)": a protected DACL with one entry, the current user's full access.
std::unique_ptr<void, LocalFreer> OwnerOnlyDescriptor() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    alignas(TOKEN_USER) unsigned char buffer[512];
    DWORD size = 0;
    const bool got = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    char* sid = nullptr;
    if (!got || !ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid))
        return nullptr;
    const std::string text = std::string("D:P(A;;FA;;;") + sid + ")";
    LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(text.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return nullptr;
    return std::unique_ptr<void, LocalFreer>(descriptor);
}

}  // namespace

std::unique_ptr<NewFile> NewFile::Create(const std::string& path, bool ownerOnly,
                                         Failure* failure) {
    *failure = Failure::kOther;
    std::unique_ptr<void, LocalFreer> descriptor;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (ownerOnly) {
        descriptor = OwnerOnlyDescriptor();
        if (!descriptor) return nullptr;
        attributes.lpSecurityDescriptor = descriptor.get();
    }
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            *failure = Failure::kExists;
        return nullptr;
    }
    *failure = Failure::kNone;
    return std::unique_ptr<NewFile>(new NewFile(reinterpret_cast<intptr_t>(file)));
}

NewFile::~NewFile() {
    Close();
}

bool NewFile::Write(const std::string& bytes) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    DWORD written = 0;
    return file != INVALID_HANDLE_VALUE &&
           WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool NewFile::Close() {
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (file == INVALID_HANDLE_VALUE) return false;
    handle_ = -1;
    const bool flushed = FlushFileBuffers(file);
    return CloseHandle(file) && flushed;
}

void RemoveNewFile(const std::string& path) {
    DeleteFileA(path.c_str());
}

#else

std::unique_ptr<NewFile> NewFile::Create(const std::string& path, bool ownerOnly,
                                         Failure* failure) {
    // O_EXCL refuses any existing name, a symbolic link included, so nothing is written through
    // one; the mode applies from creation on.
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0644);
    if (fd < 0) {
        *failure = errno == EEXIST ? Failure::kExists : Failure::kOther;
        return nullptr;
    }
    *failure = Failure::kNone;
    return std::unique_ptr<NewFile>(new NewFile(fd));
}

NewFile::~NewFile() {
    Close();
}

bool NewFile::Write(const std::string& bytes) {
    size_t done = 0;
    while (handle_ >= 0 && done < bytes.size()) {
        const ssize_t n =
            write(static_cast<int>(handle_), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return handle_ >= 0;
}

bool NewFile::Close() {
    if (handle_ < 0) return false;
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    const bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

void RemoveNewFile(const std::string& path) {
    unlink(path.c_str());
}

#endif

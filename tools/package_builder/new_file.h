// Files that must never replace anything: a key pair's two halves. A file is created only when
// nothing of its name exists (not even a dangling link), and a private one is readable by its
// owner alone from the moment it exists, not once its bytes are in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class NewFile {
  public:
    enum class Failure { kNone, kExists, kOther };

    // Null when the file could not be created; `failure` says whether its name was taken.
    static std::unique_ptr<NewFile> Create(const std::string& path, bool ownerOnly,
                                           Failure* failure);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // False when not every byte reached the file.
    bool Write(const std::string& bytes);
    // False when the file could not be closed cleanly.
    bool Close();

  private:
    explicit NewFile(intptr_t handle) : handle_(handle) {}
    // A descriptor, or a Windows handle; -1 (INVALID_HANDLE_VALUE there) once closed.
    intptr_t handle_;
};

// Removes a file this program created; nothing happens when it is already gone.
void RemoveNewFile(const std::string& path);

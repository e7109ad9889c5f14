// A command for jobs: copies a file while another process holds it open for writing (as the
// runner holds its argument file), so a test sees the file as it stood when the command ran.
#include <windows.h>

#include <string>

#include "common/win_handles.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::string bytes;
    {
        const UniqueHandle in(CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
        if (!in) return 3;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(in.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
            bytes.append(buffer, got);
    }
    const UniqueHandle out(
        CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!out) return 4;
    DWORD written = 0;
    const BOOL ok =
        WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return ok ? 0 : 5;
}

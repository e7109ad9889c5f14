#include "stub/win/disk_space.h"

#include <windows.h>

std::string DriveRoot(const std::string& path) {
    if (path.empty()) return {};
    const char drive =
        path[0] >= 'a' && path[0] <= 'z' ? static_cast<char>(path[0] - 'a' + 'A') : path[0];
    return std::string(1, drive) + ":\\";
}

double FreeDiskSpace(const std::string& path) {
    using FreeSpaceExFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    static const FreeSpaceExFn freeSpaceEx = [] {
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        return kernel ? reinterpret_cast<FreeSpaceExFn>(
                            reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")))
                      : nullptr;
    }();
    std::string query = path;
    for (char& c : query)
        if (c == '/') c = '\\';
    const std::string root = DriveRoot(query);
    if (root.empty()) return 0;

    if (freeSpaceEx) {
        // The directory itself first: on a volume mounted in a folder the root says nothing.
        if (query.size() < 3) {
            query = root;
        } else if (const size_t first = query.find('\\'); first != std::string::npos) {
            const size_t second = query.find('\\', first + 1);
            if (second != std::string::npos) query.resize(second);
        }
        ULARGE_INTEGER available{}, total{}, free{};
        if (freeSpaceEx(query.c_str(), &available, &total, &free) ||
            freeSpaceEx(root.c_str(), &available, &total, &free))
            return static_cast<double>(available.QuadPart);
        return 0;
    }
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                           &clusters))
        return 0;
    return double(freeClusters) * sectorsPerCluster * bytesPerSector;
}

uint32_t ClusterSize(const std::string& directory) {
    const std::string root = directory.substr(0, 3);
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (root.empty() || !GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector,
                                           &freeClusters, &clusters))
        return 0;
    return sectorsPerCluster * bytesPerSector;
}

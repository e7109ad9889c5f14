// What a drive can take: its free space and its cluster size.
#pragma once

#include <cstdint>
#include <string>

// "X:\\" for a path starting with drive letter x; empty for an empty path.
std::string DriveRoot(const std::string& path);
// Bytes free to this user on the drive of `path`; 0 when unknown.
double FreeDiskSpace(const std::string& path);
// Bytes per cluster of the drive of `directory` (its first three characters); 0 when unknown.
uint32_t ClusterSize(const std::string& directory);

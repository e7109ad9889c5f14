// The stub's checksum pass over one disk file, timed by the program itself: its trailer found
// (through the trailer end a signed stub records) and its words summed by the package code the
// stub runs, through a stdio reader. A disk file above 50 MiB is not summed, as in the stub.
//   wyvern_measure_checksum PACKAGE
// Prints "ChecksumTime: <ms> MS stored=<sum> computed=<sum> passes|FAILS". Ends with 0 when the
// checksum passes, 1 when it fails or the file cannot be read, 2 on bad use.
#include <chrono>
#include <cstdio>
#include <string>

#include "stub/package/package_checksum.h"
#include "stub/package/package_trailer.h"
#include "tools/package_builder/stdio_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wyvern_measure_checksum PACKAGE\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto file = StdioFileReader::Open(argv[1]);
    if (!file) {
        std::fprintf(stderr, "wyvern_measure_checksum: cannot read %s\n", argv[1]);
        return 1;
    }
    const TrailerPlace place = ReadTrailer(*file);
    const uint32_t sum = PackageChecksum(*file, place.trailer.trailerLength);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    const bool passes = place.ok() && ChecksumPasses(sum, place.trailer.checksum);
    std::printf("ChecksumTime: %lld MS stored=%u computed=%u %s\n", static_cast<long long>(ms),
                place.trailer.checksum, sum, passes ? "passes" : "FAILS");
    return passes ? 0 : 1;
}

// Measures a download cut short and resumed against the same download uncut (by hand, never in
// CI): a 64 MiB file from the loopback server, through the stub's HTTP layer into a file, the
// server counting what it sends. Prints one line per run and kind.
//   wyvern_measure_resume.exe [RUNS] [CUTS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "stub/testing/http_server.h"
#include "stub/win/http_download.h"
#include "stub/win/win_files.h"

namespace {

constexpr size_t kSize = 64u << 20;
constexpr char kModified[] = "Fri, 11 Dec 2026 10:00:00 GMT";

std::string ReadWhole(const std::string& path) {
    std::unique_ptr<Win32FileReader> file = Win32FileReader::Open(path);
    if (!file) return {};
    std::string bytes(static_cast<size_t>(file->Size()), '\0');
    bytes.resize(file->ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int cutCount = argc > 2 ? std::max(0, std::atoi(argv[2])) : 5;
    std::mt19937 engine(64);
    std::string body(kSize, '\0');
    for (char& c : body) c = static_cast<char>(engine());
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string target = std::string(temp) + "measure_resume.bin";
    for (int run = 1; run <= runs; ++run) {
        std::vector<uint64_t> cuts;
        for (int i = 0; i < cutCount; ++i) cuts.push_back(1 + engine() % (kSize - 1));
        for (const bool cut : {false, true}) {
            HttpRoute route("/m.bin", body);
            route.Modified(kModified);
            if (cut) route.CuttingAt(cuts);
            TestHttpServer server({route});
            if (!server.listening()) return std::fprintf(stderr, "no server\n"), 1;
            std::string error, content;
            DownloadFacts facts;
            const bool stop = false;
            const ULONGLONG started = GetTickCount64();
            HTTP_DownloadFile_Incremental(nullptr, server.Url("/m.bin"), target, &error, nullptr,
                                          &content, stop, &facts);
            const ULONGLONG took = GetTickCount64() - started;
            const bool whole = error.empty() && ReadWhole(target) == body;
            DeleteFileA(target.c_str());
            std::printf("run %d %s: %llu ms, %llu bytes served for %zu, %u tries after cuts, %s\n",
                        run, cut ? "cut" : "uncut", static_cast<unsigned long long>(took),
                        static_cast<unsigned long long>(server.BytesServed()), kSize, facts.retries,
                        whole ? "whole" : ("NOT WHOLE: " + error).c_str());
            std::fflush(stdout);
            if (!whole) return 1;
        }
    }
    return 0;
}

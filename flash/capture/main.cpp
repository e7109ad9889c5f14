// tessel-capture DIR: writes a lab of this machine's controllers into DIR (new or empty), for
// tessel-emu to rehearse on. Only read requests reach the controllers.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "flash/capture/capture.h"
#include "flash/lab/lab_directory.h"
#include "flash/lab/lab_problems.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: tessel-capture DIR\n"
                     "  writes a lab of this machine's controllers into DIR (new or "
                     "empty)\n");
        return 2;
    }
    emu::SetLabReporter("tessel-capture");
    const std::filesystem::path dir = emu::WithoutTrailingSlash(argv[1]);
    std::error_code error;
    // It runs as root: a link would let the user who made it send the lab anywhere.
    if (std::filesystem::is_symlink(dir, error)) {
        std::fprintf(stderr, "tessel-capture: %s is a symbolic link\n", argv[1]);
        return 1;
    }
    if (std::filesystem::exists(dir, error) && !std::filesystem::is_empty(dir, error)) {
        std::fprintf(stderr, "tessel-capture: %s is not empty\n", argv[1]);
        return 1;
    }
    const CapturedMachine machine = CaptureMachine();
    if (!WriteCapturedLab(dir, machine)) {
        std::fprintf(stderr, "tessel-capture: the lab could not be written into %s\n", argv[1]);
        return 1;
    }
    for (const auto& [ioc, controller] : machine.lab.controllers) {
        auto regions = machine.regions.find(ioc);
        std::printf("ioc%u: %zu pages, %zu flash regions\n", ioc, controller.pages.size(),
                    regions == machine.regions.end() ? size_t{0} : regions->second.size());
    }
    std::printf("%zu notes in %s\n", machine.notes.size(), (dir / kCaptureNotesFile).c_str());
    return 0;
}

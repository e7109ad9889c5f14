// The captured lab on the disk. tessel-capture runs as root and writes into a directory a user
// names: nothing below it is reached through a symbolic link, and every file is on the disk
// before the program says the lab is written.

#include "flash/capture/capture.h"
#include "flash/lab/lab_description.h"
#include "flash/lab/lab_directory.h"

bool WriteCapturedLab(const std::filesystem::path& dir, const CapturedMachine& machine) {
    constexpr auto kSync = emu::LabDirectory::Flush::kFileAndDirectory;
    const emu::LabDirectory lab(dir, emu::LabDirectory::Link::kRefuse, true);
    bool written =
        lab.Write("machine.conf", emu::FormatMachineDescription(machine.lab.machine), kSync);
    for (const auto& [ioc, controller] : machine.lab.controllers) {
        auto regions = machine.regions.find(ioc);
        written = written &&
                  emu::WriteControllerFiles(
                      lab, controller,
                      regions == machine.regions.end() ? emu::RegionContents{} : regions->second,
                      "Captured by tessel-capture from the running machine (LAB.md)");
    }
    std::string notes =
        "# What tessel-capture could not read, and what the lab makes the emulator do instead.\n";
    for (const std::string& line : machine.notes) notes += line + "\n";
    if (machine.notes.empty()) notes += "Everything was read.\n";
    return written && lab.Write(kCaptureNotesFile, notes, kSync);
}

// tessel-capture: reads everything a lab holds from every controller the control driver shows,
// through the same PAL as tessel, and sends only read requests (IOC facts, page headers and page
// reads, firmware uploads).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "flash/lab/lab.h"
#include "flash/lab/lab_write.h"

struct CapturedMachine {
    emu::Lab lab;  // lab.root unused
    std::map<unsigned, emu::RegionContents> regions;
    // What could not be read, and what the lab makes the emulator do in its place.
    std::vector<std::string> notes;
};

CapturedMachine CaptureMachine();

// Writes the lab and its note file (kCaptureNotesFile) into `dir`, made when missing: never
// through a symbolic link, every file on the disk when it returns true.
bool WriteCapturedLab(const std::filesystem::path& dir, const CapturedMachine& machine);

inline constexpr const char* kCaptureNotesFile = "CAPTURE-NOTES.txt";

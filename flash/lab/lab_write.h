// Writing a whole lab in the files LoadLab reads: what tessel-capture records of a real machine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "flash/lab/lab.h"
#include "flash/lab/lab_directory.h"

namespace emu {

// Region contents by image type (region_files.h); a type left out has no file.
using RegionContents = std::map<uint8_t, std::string>;

// ioc<N>/ of the controller below `root`: controller.conf, every page copy and the regions, each
// on the disk when this returns.
bool WriteControllerFiles(const LabDirectory& root, const Controller& controller,
                          const RegionContents& regions, std::string_view heading);

}  // namespace emu

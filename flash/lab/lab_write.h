// Writing a whole lab in the files LoadLab reads: what tessel-capture records of a real machine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "flash/lab/lab.h"

namespace emu {

// Region contents by image type (region_files.h); a type left out has no file.
using RegionContents = std::map<uint8_t, std::string>;

// Writes `contents` atomically, making the parent directories first.
bool WriteLabFile(const std::filesystem::path& path, std::string_view contents);

// ioc<N>/ of the controller under `root`: controller.conf, every page copy and the regions.
bool WriteControllerFiles(const std::filesystem::path& root, const Controller& controller,
                          const RegionContents& regions, std::string_view heading);

}  // namespace emu

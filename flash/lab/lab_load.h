// Reading a lab directory: machine.conf and every controller directory "ioc<N>" (N the kernel's
// IOC number in decimal). A controller whose files are malformed is reported on stderr and left
// out, as if it were not in the machine.
#pragma once

#include <filesystem>

#include "flash/lab/lab.h"

namespace emu {

Lab LoadLab(const std::filesystem::path& root);

// Reads the controller's page files unless already read. A malformed one is reported like a
// malformed description; the caller then leaves the controller out.
bool LoadControllerPages(Controller& controller);

// The lab with every controller's pages read, for readers that copy or compare a whole lab.
Lab LoadLabWithPages(const std::filesystem::path& root);

}  // namespace emu

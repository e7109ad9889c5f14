// The description files of a lab: machine.conf (the machine and its driver) and the
// controller.conf of every controller, read and written by one table of keys. Every key, its
// default and its meaning are in LAB.md.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flash/lab/lab.h"
#include "flash/lab/lab_text.h"

namespace emu {

bool ParseMachineDescription(std::string_view text, Machine* machine, TextProblem* problem);
bool ParseControllerDescription(std::string_view text, ControllerDescription* description,
                                TextProblem* problem);

// The files read back as the given machine or controller: every key, in the order of LAB.md, but
// the faults that are off and an empty phy_link_rates. A machine.conf is also written for a lab
// that had none.
std::string FormatMachineDescription(const Machine& machine);
std::string FormatControllerDescription(const ControllerDescription& description,
                                        std::string_view heading);

// The state keys (LAB.md) with their values, for the emulator to rewrite in place.
using KeyValues = std::vector<std::pair<std::string_view, std::string>>;
KeyValues MachineStateValues(const Machine& machine);
KeyValues ControllerStateValues(const ControllerDescription& description);

}  // namespace emu

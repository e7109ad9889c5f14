#include "flash/emulator/lab_state.h"

#include <string>
#include <system_error>

#include "flash/lab/lab_description.h"
#include "flash/lab/lab_files.h"

namespace emu {

bool SaveMachineState(const Lab& lab) {
    std::filesystem::path file = lab.root / "machine.conf";
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        // The keys left out would read back as their defaults, which need not be this machine.
        return WriteFileAtomically(file, FormatMachineDescription(lab.machine));
    }
    return UpdateKeysInFile(file, MachineStateValues(lab.machine));
}

bool SaveControllerState(const Controller& controller) {
    return UpdateKeysInFile(controller.dir / "controller.conf",
                            ControllerStateValues(controller.description));
}

}  // namespace emu

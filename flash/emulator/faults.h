// Looking up the faults a lab injects into one controller.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "flash/lab/lab.h"

namespace emu {

// The errno that ioctls of this kind (MPTCOMMANDs carrying this MPI function, when known) fail
// with, or 0.
int InjectedIoctlError(const Faults& faults, IoctlKind kind,
                       std::optional<uint8_t> function = std::nullopt);

// The first reply_status fault that matches the request (function, and for configuration
// requests the page and action it names), or null.
const ReplyStatusFault* InjectedReplyStatus(const Faults& faults, ByteReader request);

// Whether the firmware the controller runs faults at boot (a firmware_fault of its FWVersion).
bool FirmwareFaultsAtBoot(Controller& controller);

// Sets the rates of the PHYs whose links the running firmware lost to 0 (no link); false when it
// loses none.
bool LoseLinks(Controller& controller, std::vector<uint8_t>* rates);

}  // namespace emu

// Looking up the faults a lab injects into one controller.
#pragma once

#include <cstdint>
#include <optional>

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

}  // namespace emu

// Whether a signed information file is current and meant for this installation: not expired, not
// older than the newest this installation has accepted, and for its product.
#pragma once

#include <cstdint>
#include <string_view>

#include "stub/channel/channel_keys.h"
#include "stub/signing/signed_files.h"

// A machine's clock may be this far behind the publisher's: a file counts as expired only this
// long after its expiry time.
inline constexpr int64_t kClockSkewSeconds = 3600;

// `highestSerial`: the highest serial this installation has accepted (0: none yet). A file with a
// lower serial is an older publication. Once either side takes part in freshness, the file must
// carry an expiry time that has not passed; a file and an installation without either key go on
// as before.
Refusal CheckFreshness(const ChannelKeys& keys, uint64_t highestSerial, int64_t nowUtc);
// `pinnedProduct`: the product the agent's package names (empty: none pinned, nothing checked).
// The file must name the same, exactly.
Refusal CheckProduct(std::string_view pinnedProduct, const ChannelKeys& keys);

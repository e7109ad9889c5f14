// A lab keeps a controller's PHY link rates in its description; on the wire they are the
// negotiated-rate bytes of SAS IO unit page 0. The emulator writes them into the page it
// answers, the capture reads them out of the page the machine answered.
#pragma once

#include <cstdint>
#include <vector>

#include "flash/lab/lab.h"

namespace emu {

constexpr PageKey kSasIoUnitPage0 = {kExtendedPageType, 0x10, 0};

// The rates of the page's PHY entries, as many as the page counts and holds.
std::vector<uint8_t> LinkRatesOfPage(const std::vector<uint8_t>& page);

// The page with its first PHY entries' rates replaced by `rates`.
std::vector<uint8_t> PageWithLinkRates(std::vector<uint8_t> page,
                                       const std::vector<uint8_t>& rates);

}  // namespace emu

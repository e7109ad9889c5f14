#include "flash/lab/link_rates.h"

#include <algorithm>

#include "common/bytes.h"

namespace emu {
namespace {

constexpr size_t kNumPhys = 0x0C;
constexpr size_t kFirstPhyLinkRate = 0x13;
constexpr size_t kPhyEntryBytes = 16;

}  // namespace

std::vector<uint8_t> LinkRatesOfPage(const std::vector<uint8_t>& page) {
    std::vector<uint8_t> rates;
    const uint8_t phys = ByteReader(page.data(), page.size()).U8(kNumPhys);
    for (size_t phy = 0; phy < phys; ++phy) {
        const size_t at = kFirstPhyLinkRate + phy * kPhyEntryBytes;
        if (at >= page.size()) break;
        rates.push_back(page[at]);
    }
    return rates;
}

std::vector<uint8_t> PageWithLinkRates(std::vector<uint8_t> page,
                                       const std::vector<uint8_t>& rates) {
    ByteWriter out(page.data(), page.size());
    const size_t phys =
        std::min<size_t>(ByteReader(page.data(), page.size()).U8(kNumPhys), rates.size());
    for (size_t i = 0; i < phys; ++i) out.U8(kFirstPhyLinkRate + kPhyEntryBytes * i, rates[i]);
    return page;
}

}  // namespace emu

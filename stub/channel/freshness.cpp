#include "stub/channel/freshness.h"

Refusal CheckFreshness(const ChannelKeys& keys, uint64_t highestSerial, int64_t nowUtc) {
    if (keys.serial < highestSerial) return Refusal::kOlderPublication;
    if (!keys.fresh && highestSerial == 0) return Refusal::kNone;
    if (!keys.expiryValid || nowUtc > keys.expires + kClockSkewSeconds) return Refusal::kExpired;
    return Refusal::kNone;
}

Refusal CheckProduct(std::string_view pinnedProduct, const ChannelKeys& keys) {
    if (pinnedProduct.empty()) return Refusal::kNone;
    return keys.hasProduct && keys.product == pinnedProduct ? Refusal::kNone
                                                            : Refusal::kWrongProduct;
}

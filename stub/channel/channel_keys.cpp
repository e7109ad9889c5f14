#include "stub/channel/channel_keys.h"

#include <optional>

#include "common/whole_number.h"
#include "stub/channel/profile_text.h"
#include "stub/channel/utc_time.h"

namespace {

template <typename Number>
Number NumberOr0(const std::optional<std::string>& text) {
    Number value = 0;
    return text && ParseWholeNumber(*text, &value) ? value : 0;
}

}  // namespace

ChannelKeys ReadChannelKeys(std::string_view infoText) {
    ChannelKeys keys;
    const auto value = [&](const char* key) {
        return ProfileValue(infoText, kChannelSection, key);
    };
    if (const auto product = value(kProductKey)) {
        keys.hasProduct = true;
        keys.product = *product;
    }
    const auto serial = value(kSerialKey);
    const auto expires = value(kExpiresKey);
    keys.serial = NumberOr0<uint64_t>(serial);
    keys.fresh = serial.has_value() || expires.has_value();
    keys.expiryValid = expires && ParseUtcTime(*expires, &keys.expires);
    keys.keySet = NumberOr0<uint32_t>(value(kKeySetKey));
    keys.keys = value(kKeysKey).value_or("");
    return keys;
}

#include "stub/channel/channel_keys.h"

#include <charconv>
#include <optional>

#include "stub/channel/profile_text.h"
#include "stub/channel/utc_time.h"

namespace {

template <typename Number>
Number NumberOr0(const std::optional<std::string>& text) {
    Number value = 0;
    if (!text) return 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    return ec == std::errc() && ptr == end && !text->empty() ? value : 0;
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

// The keys of the signed information file that make an offer fresh, bound to a product and able to
// move its agents to new publisher keys, in section [Channel]: agents built before them never read
// that section. All of them are covered by the file's signature.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kChannelSection[] = "Channel";
inline constexpr char kProductKey[] = "Product";
inline constexpr char kSerialKey[] = "Serial";
inline constexpr char kExpiresKey[] = "Expires";
inline constexpr char kKeySetKey[] = "KeySet";
inline constexpr char kKeysKey[] = "Keys";

struct ChannelKeys {
    bool hasProduct = false;
    std::string product;
    // Raised by the publisher with every publication; 0 when absent or not a number.
    uint64_t serial = 0;
    // A file that names a serial or an expiry takes part in freshness.
    bool fresh = false;
    bool expiryValid = false;
    int64_t expires = 0;  // UTC seconds
    // The key set it announces: its number (0: none or not a number) and its keys as written.
    uint32_t keySet = 0;
    std::string keys;
};

ChannelKeys ReadChannelKeys(std::string_view infoText);

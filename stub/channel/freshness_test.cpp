#include "stub/channel/freshness.h"

#include <gtest/gtest.h>

#include "stub/channel/utc_time.h"

namespace {

int64_t Utc(const char* text) {
    int64_t seconds = 0;
    EXPECT_TRUE(ParseUtcTime(text, &seconds)) << text;
    return seconds;
}

}  // namespace

TEST(ChannelTime, OneWrittenFormOfUtc) {
    EXPECT_EQ(Utc("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(Utc("2026-12-11T10:00:00Z"), 1796983200);
    EXPECT_EQ(Utc("2028-02-29T23:59:59Z"), 1835481599);
    EXPECT_EQ(UtcTimeText(1796983200), "2026-12-11T10:00:00Z");
    EXPECT_EQ(UtcTimeText(Utc("2028-02-29T23:59:59Z")), "2028-02-29T23:59:59Z");
    EXPECT_EQ(UtcSeconds(LocalTime{2026, 12, 11, 10, 0, 0}), 1796983200);
    int64_t seconds = 0;
    for (const char* bad : {"2026-12-11 10:00:00Z", "2026-12-11T10:00:00", "2026-12-11T10:00:00+01",
                            "2027-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-12-11T24:00:00Z",
                            "2026-12-1xT10:00:00Z", "", "1796983200"})
        EXPECT_FALSE(ParseUtcTime(bad, &seconds)) << bad;
}

TEST(Freshness, ExpiredOlderAndLegacyFiles) {
    const int64_t now = Utc("2026-12-11T10:00:00Z");
    const int64_t day = 86400;
    const auto keys = [&](uint64_t serial, const char* expires, bool fresh = true) {
        ChannelKeys k;
        k.serial = serial;
        k.fresh = fresh;
        k.expiryValid = expires && ParseUtcTime(expires, &k.expires);
        return k;
    };
    const struct {
        const char* what;
        ChannelKeys file;
        uint64_t highest;
        int64_t now;
        Refusal verdict;
    } cases[] = {
        {"a current file", keys(7, "2026-12-18T10:00:00Z"), 6, now, Refusal::kNone},
        {"the same publication again", keys(7, "2026-12-18T10:00:00Z"), 7, now, Refusal::kNone},
        {"a lower serial", keys(6, "2026-12-18T10:00:00Z"), 7, now, Refusal::kOlderPublication},
        {"a file without keys after a fresh one", keys(0, nullptr, false), 7, now,
         Refusal::kOlderPublication},
        {"a file and an installation without keys", keys(0, nullptr, false), 0, now,
         Refusal::kNone},
        {"expired a day ago", keys(7, "2026-12-10T10:00:00Z"), 0, now, Refusal::kExpired},
        {"expired within the clock-skew tolerance", keys(7, "2026-12-11T09:00:00Z"), 0, now,
         Refusal::kNone},
        {"expired just past the tolerance", keys(7, "2026-12-11T08:59:59Z"), 0, now,
         Refusal::kExpired},
        {"a serial without an expiry", keys(7, nullptr), 0, now, Refusal::kExpired},
        {"an expiry that is no time", keys(7, "next week"), 0, now, Refusal::kExpired},
        {"an expiry without a serial", keys(0, "2026-12-18T10:00:00Z"), 0, now, Refusal::kNone},
        // The machine's clock decides: days ahead, a current file looks expired; days behind, an
        // expired one looks current and only the serial keeps older publications out.
        {"clock ten days ahead", keys(7, "2026-12-18T10:00:00Z"), 6, now + 10 * day,
         Refusal::kExpired},
        {"clock three days ahead", keys(7, "2026-12-18T10:00:00Z"), 6, now + 3 * day,
         Refusal::kNone},
        {"clock ten days behind, an expired file", keys(7, "2026-12-10T10:00:00Z"), 7,
         now - 10 * day, Refusal::kNone},
        {"clock ten days behind, an older file", keys(5, "2026-12-10T10:00:00Z"), 7, now - 10 * day,
         Refusal::kOlderPublication},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckFreshness(c.file, c.highest, c.now), c.verdict) << c.what;
}

TEST(Freshness, TheFileMustNameThePinnedProduct) {
    const auto named = [](const char* product) {
        ChannelKeys k;
        k.hasProduct = product != nullptr;
        k.product = product ? product : "";
        return k;
    };
    EXPECT_EQ(CheckProduct("Example", named("Example")), Refusal::kNone);
    EXPECT_EQ(CheckProduct("Example", named("Example Pro")), Refusal::kWrongProduct);
    EXPECT_EQ(CheckProduct("Example", named("example")), Refusal::kWrongProduct);
    EXPECT_EQ(CheckProduct("Example", named(nullptr)), Refusal::kWrongProduct);
    EXPECT_EQ(CheckProduct("Example", named("")), Refusal::kWrongProduct);
    // Nothing pinned: a package built before product binding.
    EXPECT_EQ(CheckProduct("", named("Other")), Refusal::kNone);
    EXPECT_EQ(CheckProduct("", named(nullptr)), Refusal::kNone);
}

TEST(Freshness, TheKeysAsTheSignedFileCarriesThem) {
    const ChannelKeys keys = ReadChannelKeys(
        "[NewSetup]\r\nVersionNew=2\r\n[Channel]\r\nProduct=Example\r\nSerial=18446744073709551615"
        "\r\nExpires=2026-12-18T10:00:00Z\r\nKeySet=3\r\nKeys=a,b\r\n");
    EXPECT_TRUE(keys.hasProduct);
    EXPECT_EQ(keys.product, "Example");
    EXPECT_EQ(keys.serial, UINT64_MAX);
    EXPECT_TRUE(keys.fresh);
    EXPECT_TRUE(keys.expiryValid);
    EXPECT_EQ(keys.expires, Utc("2026-12-18T10:00:00Z"));
    EXPECT_EQ(keys.keySet, 3u);
    EXPECT_EQ(keys.keys, "a,b");

    const ChannelKeys legacy = ReadChannelKeys("[NewSetup]\r\nVersionNew=2\r\nSerial=9\r\n");
    EXPECT_FALSE(legacy.hasProduct);
    EXPECT_FALSE(legacy.fresh);
    EXPECT_EQ(legacy.serial, 0u);
    EXPECT_EQ(legacy.keySet, 0u);

    const ChannelKeys garbled =
        ReadChannelKeys("[Channel]\r\nSerial=-4\r\nKeySet=x\r\nExpires=soon\r\n");
    EXPECT_TRUE(garbled.fresh);
    EXPECT_EQ(garbled.serial, 0u);
    EXPECT_FALSE(garbled.expiryValid);
    EXPECT_EQ(garbled.keySet, 0u);
}

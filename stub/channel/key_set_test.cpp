#include "stub/channel/key_set.h"

#include <gtest/gtest.h>

#include "stub/channel/channel_test_support.h"

using channeltest::Digest;
using channeltest::NewKey;
using channeltest::Sign;

TEST(KeySet, KeyListsAreKeysOnly) {
    const EcKeyPair a = NewKey(), b = NewKey();
    const std::string ta = PinnedKeyText(a.q), tb = PinnedKeyText(b.q);
    std::vector<EcPoint> keys;
    ASSERT_TRUE(ParseKeyList(ta + "," + tb, &keys));
    EXPECT_EQ(keys, (std::vector<EcPoint>{a.q, b.q}));
    EXPECT_EQ(KeyListText(keys), ta + "," + tb);
    std::string nine;
    for (int i = 0; i < 9; ++i) nine += (i ? "," : "") + PinnedKeyText(NewKey().q);
    for (const std::string& bad :
         {std::string(), ta + ",", "," + ta, ta + "," + ta, ta + ",MFkw", ta + " ," + tb, nine}) {
        EXPECT_FALSE(ParseKeyList(bad, &keys)) << bad;
    }
    // Whatever failed leaves the last good list.
    EXPECT_EQ(keys.size(), 2u);
}

TEST(KeySet, ASignatureHoldsForAnyPinnedKeyAndARetiredOneIsNamed) {
    const EcKeyPair primary = NewKey(), spare = NewKey(), retired = NewKey(), stranger = NewKey();
    const std::string file = "[NewSetup]\r\nVersionNew=2\r\n";
    const std::string byPrimary = Sign(primary, file), bySpare = Sign(spare, file),
                      byRetired = Sign(retired, file), byStranger = Sign(stranger, file);
    const std::string empty;
    const std::vector<EcPoint> pinned{primary.q, spare.q};
    const std::vector<EcPoint> gone{retired.q};
    const struct {
        const char* what;
        const std::string* signature;
        Refusal verdict;
    } cases[] = {
        {"the primary key", &byPrimary, Refusal::kNone},
        {"the spare", &bySpare, Refusal::kNone},
        {"a retired key", &byRetired, Refusal::kRetiredKey},
        {"a key never pinned", &byStranger, Refusal::kBadSignature},
        {"no signature", nullptr, Refusal::kNoSignature},
        {"an empty signature", &empty, Refusal::kNoSignature},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckSignatureByKeys(pinned, gone, Digest(file), c.signature), c.verdict)
            << c.what;
    EXPECT_EQ(CheckSignatureByKeys({}, gone, Digest(file), &byPrimary), Refusal::kBadSignature);
    EXPECT_EQ(CheckSignatureByKeys({}, gone, Digest(file), &byRetired), Refusal::kRetiredKey);
}

TEST(KeySet, AnAnnouncementMovesToAHigherSetAndRetiresWhatItLeaves) {
    const EcKeyPair a = NewKey(), s = NewKey(), s2 = NewKey(), s3 = NewKey();
    const KeySet one{1, {a.q, s.q}};
    // The lost primary is replaced by the spare and a new spare.
    Rotation r = ApplyAnnouncement(one, {}, 2, KeyListText({s.q, s2.q}));
    EXPECT_EQ(r.refusal, Refusal::kNone);
    EXPECT_TRUE(r.rotated);
    EXPECT_EQ(r.pinned.version, 2u);
    EXPECT_EQ(r.pinned.keys, (std::vector<EcPoint>{s.q, s2.q}));
    EXPECT_EQ(r.retired, std::vector<EcPoint>{a.q});
    EXPECT_EQ(RotationLogLine(one, r),
              "Pinned key set 2 (2 keys) in place of set 1 (1 key retired)");

    // Not higher: nothing changes, whatever it names.
    for (uint32_t version : {0u, 1u}) {
        const Rotation same = ApplyAnnouncement(one, {}, version, "not keys at all");
        EXPECT_EQ(same.refusal, Refusal::kNone);
        EXPECT_FALSE(same.rotated);
        EXPECT_EQ(same.pinned.keys, one.keys);
    }
    // A higher set that cannot be pinned refuses the file.
    for (const std::string& bad : {std::string(), std::string("MFkw"), KeyListText({s.q}) + ","}) {
        const Rotation refused = ApplyAnnouncement(one, {}, 2, bad);
        EXPECT_EQ(refused.refusal, Refusal::kBadKeySet) << bad;
        EXPECT_FALSE(refused.rotated);
    }

    // A key pinned again leaves the retired list; the list keeps the newest.
    r = ApplyAnnouncement(r.pinned, r.retired, 5, KeyListText({a.q, s3.q}));
    EXPECT_EQ(r.pinned.version, 5u);
    EXPECT_EQ(r.retired, (std::vector<EcPoint>{s.q, s2.q}));
    std::vector<EcPoint> many;
    for (size_t i = 0; i < kMaxRetiredKeys; ++i) many.push_back(NewKey().q);
    r = ApplyAnnouncement(r.pinned, many, 6, KeyListText({s3.q}));
    ASSERT_EQ(r.retired.size(), kMaxRetiredKeys);
    EXPECT_EQ(r.retired.back(), a.q);
    EXPECT_EQ(r.retired.front(), many[1]);
}

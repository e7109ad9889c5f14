// A pinned agent's verdicts on information files, shot after shot, with the state written and
// read back between them as a restart of the agent would.
#include "stub/channel/publication.h"

#include <gtest/gtest.h>

#include "stub/channel/channel_test_support.h"
#include "stub/channel/utc_time.h"

using channeltest::NewKey;
using channeltest::Sign;

namespace {

constexpr int64_t kNow = 1796983200;  // 2026-12-11T10:00:00Z

std::string Info(uint64_t serial, const std::string& extra = "",
                 const char* expires = "2026-12-18T10:00:00Z") {
    return "[NewSetup]\r\nVersionNew=121\r\n[Channel]\r\nProduct=Example\r\nSerial=" +
           std::to_string(serial) + "\r\nExpires=" + expires + "\r\n" + extra;
}

std::string Announcing(uint32_t set, const std::vector<EcPoint>& keys) {
    return "KeySet=" + std::to_string(set) + "\r\nKeys=" + KeyListText(keys) + "\r\n";
}

// An installed agent: its package's pins and the state file it keeps.
struct Installation {
    PackagePins pins;
    std::string stateFile;

    Installation(const EcKeyPair& primary, const EcKeyPair& spare) {
        pins.keys = {1, {primary.q, spare.q}};
        pins.product = "Example";
        stateFile = ChannelStateText(ChannelState{0x1234, 0, {}, {}});
    }
    // One shot: the state is read from its file, the verdict's state written back to it.
    PublicationVerdict Shot(const std::string& info, const std::string* signature,
                            int64_t now = kNow) {
        ChannelState state;
        EXPECT_EQ(ParseChannelState(true, stateFile, &state), StateFound::kGood);
        PublicationVerdict verdict = JudgePublication({info, signature, pins, state, now});
        if (verdict.stateChanged) stateFile = ChannelStateText(verdict.state);
        return verdict;
    }
    ChannelState State() const {
        ChannelState state;
        ParseChannelState(true, stateFile, &state);
        return state;
    }
};

}  // namespace

TEST(Publication, AFreshSignedFileIsTakenAndEveryOtherRefusedWithItsReason) {
    const EcKeyPair a = NewKey(), s = NewKey(), stranger = NewKey();
    const struct {
        const char* what;
        std::string info;
        const EcKeyPair* signer;
        int64_t now;
        Refusal verdict;
        uint64_t highestAfter;
    } cases[] = {
        {"signed by the primary key", Info(5), &a, kNow, Refusal::kNone, 5},
        {"signed by the spare", Info(5), &s, kNow, Refusal::kNone, 5},
        {"the same serial again", Info(4), &a, kNow, Refusal::kNone, 4},
        {"a lower serial", Info(3), &a, kNow, Refusal::kOlderPublication, 4},
        {"expired", Info(5, "", "2026-12-01T00:00:00Z"), &a, kNow, Refusal::kExpired, 4},
        {"another product",
         "[Channel]\r\nProduct=Other\r\nSerial=5\r\nExpires=2026-12-18T10:00:00Z\r\n", &a, kNow,
         Refusal::kWrongProduct, 4},
        {"no product", "[Channel]\r\nSerial=5\r\nExpires=2026-12-18T10:00:00Z\r\n", &a, kNow,
         Refusal::kWrongProduct, 4},
        {"a key never pinned", Info(5), &stranger, kNow, Refusal::kBadSignature, 4},
        {"no signature", Info(5), nullptr, kNow, Refusal::kNoSignature, 4},
        {"a file without freshness after a fresh one",
         "[NewSetup]\r\nVersionNew=121\r\n[Channel]\r\nProduct=Example\r\n", &a, kNow,
         Refusal::kOlderPublication, 4},
    };
    for (const auto& c : cases) {
        Installation agent(a, s);
        ASSERT_EQ(agent.Shot(Info(4), nullptr).refusal, Refusal::kNoSignature);
        const std::string first = Sign(a, Info(4));
        ASSERT_EQ(agent.Shot(Info(4), &first).refusal, Refusal::kNone);
        const std::string signature = c.signer ? Sign(*c.signer, c.info) : std::string();
        const PublicationVerdict verdict =
            agent.Shot(c.info, c.signer ? &signature : nullptr, c.now);
        EXPECT_EQ(verdict.refusal, c.verdict) << c.what;
        EXPECT_EQ(agent.State().highestSerial, c.highestAfter) << c.what;
        EXPECT_EQ(agent.State().installation, 0x1234u) << c.what;
    }
}

// A site and a package without any of the new keys: the file is judged by its signature alone and
// the state never changes, as before.
TEST(Publication, AnOldSiteAndPackageGoOnAsBefore) {
    const EcKeyPair a = NewKey(), s = NewKey();
    Installation agent(a, s);
    agent.pins.product.clear();
    const std::string info = "[NewSetup]\r\nVersionNew=121\r\nStamp=7\r\n";
    const std::string signature = Sign(a, info);
    const std::string before = agent.stateFile;
    for (const int64_t now : {kNow, kNow + 400 * 86400, int64_t{0}}) {
        const PublicationVerdict verdict = agent.Shot(info, &signature, now);
        EXPECT_EQ(verdict.refusal, Refusal::kNone);
        EXPECT_FALSE(verdict.stateChanged);
        EXPECT_TRUE(verdict.log.empty());
    }
    EXPECT_EQ(agent.stateFile, before);
}

// The lost-key drill and a planned rotation after it: 1 -> 2 -> 3, each announced in a file signed
// by a key of the set before it, each surviving a restart; then every retired key is refused.
TEST(Publication, RotationsMoveThePinnedSetAndRetiredKeysAreRefused) {
    const EcKeyPair a = NewKey(), s = NewKey(), s2 = NewKey(), s3 = NewKey(), b3 = NewKey();
    Installation agent(a, s);

    // Key a is lost: the spare signs set 2, itself and a new spare.
    const std::string two = Info(10, Announcing(2, {s.q, s2.q}));
    const std::string bySpare = Sign(s, two);
    PublicationVerdict verdict = agent.Shot(two, &bySpare);
    ASSERT_EQ(verdict.refusal, Refusal::kNone);
    EXPECT_EQ(verdict.log, std::vector<std::string>{
                               "Pinned key set 2 (2 keys) in place of set 1 (1 key retired)"});
    EXPECT_EQ(agent.State().keys.version, 2u);
    EXPECT_EQ(agent.State().retired, std::vector<EcPoint>{a.q});
    // The same announcement again changes nothing.
    const std::string twoAgain = Info(10, Announcing(2, {s.q, s2.q}));
    const std::string twoAgainSigned = Sign(s2, twoAgain);
    verdict = agent.Shot(twoAgain, &twoAgainSigned);
    EXPECT_EQ(verdict.refusal, Refusal::kNone);
    EXPECT_FALSE(verdict.stateChanged);

    // Set 3 signed by set 2's new key: s is retired too.
    const std::string three = Info(11, Announcing(3, {b3.q, s3.q}));
    const std::string byS2 = Sign(s2, three);
    ASSERT_EQ(agent.Shot(three, &byS2).refusal, Refusal::kNone);
    EXPECT_EQ(agent.State().keys.keys, (std::vector<EcPoint>{b3.q, s3.q}));
    EXPECT_EQ(agent.State().retired, (std::vector<EcPoint>{a.q, s.q, s2.q}));

    // Every retired key is refused by name, whatever it signs; the set's keys are taken.
    const std::string next = Info(12);
    for (const EcKeyPair* retired : {&a, &s, &s2}) {
        const std::string signature = Sign(*retired, next);
        verdict = agent.Shot(next, &signature);
        EXPECT_EQ(verdict.refusal, Refusal::kRetiredKey);
        EXPECT_FALSE(verdict.stateChanged);
    }
    for (const EcKeyPair* pinned : {&b3, &s3}) {
        const std::string signature = Sign(*pinned, next);
        EXPECT_EQ(agent.Shot(next, &signature).refusal, Refusal::kNone);
    }
    EXPECT_EQ(agent.State().highestSerial, 12u);
}

// An announcement counts only inside a file a pinned key signed, and only whole.
TEST(Publication, AnAnnouncementNotSignedByAPinnedKeyOrNotPinnableChangesNothing) {
    const EcKeyPair a = NewKey(), s = NewKey(), x = NewKey();
    Installation agent(a, s);
    const std::string before = agent.stateFile;

    const std::string takeover = Info(20, Announcing(2, {x.q}));
    const std::string byX = Sign(x, takeover);
    EXPECT_EQ(agent.Shot(takeover, &byX).refusal, Refusal::kBadSignature);

    const std::string broken = Info(20, "KeySet=2\r\nKeys=" + PinnedKeyText(x.q) + ",MFkw\r\n");
    const std::string byA = Sign(a, broken);
    EXPECT_EQ(agent.Shot(broken, &byA).refusal, Refusal::kBadKeySet);

    // An announcement in an expired or older file is never looked at.
    const std::string stale = Info(20, Announcing(2, {x.q}), "2026-12-01T00:00:00Z");
    const std::string staleSigned = Sign(a, stale);
    EXPECT_EQ(agent.Shot(stale, &staleSigned).refusal, Refusal::kExpired);
    EXPECT_EQ(agent.stateFile, before);
}

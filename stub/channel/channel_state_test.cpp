#include "stub/channel/channel_state.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "stub/channel/channel_test_support.h"

using channeltest::NewKey;

namespace {

ChannelState Rotated() {
    ChannelState state;
    state.installation = 0x9f3c2a7b1d0e4c55;
    state.highestSerial = 42;
    state.keys = {3, {NewKey().q, NewKey().q}};
    state.retired = {NewKey().q};
    return state;
}

}  // namespace

TEST(ChannelState, WrittenAndReadBack) {
    EXPECT_EQ(ChannelStateName("Tool.info"), "Tool.channel");
    EXPECT_EQ(ChannelStateName("Tool"), "Tool.channel");

    for (const ChannelState& state : {ChannelState{}, Rotated()}) {
        const std::string text = ChannelStateText(state);
        ChannelState back;
        ASSERT_EQ(ParseChannelState(true, text, &back), StateFound::kGood) << text;
        EXPECT_EQ(back.installation, state.installation);
        EXPECT_EQ(back.highestSerial, state.highestSerial);
        EXPECT_EQ(back.keys.version, state.keys.version);
        EXPECT_EQ(back.keys.keys, state.keys.keys);
        EXPECT_EQ(back.retired, state.retired);
        EXPECT_EQ(ChannelStateText(back), text);
    }
    // Readable as it is: one value a line, the digest last.
    const std::string text = ChannelStateText(Rotated());
    EXPECT_EQ(
        text.rfind("Format=1\r\nInstallation=9f3c2a7b1d0e4c55\r\nSerial=42\r\nKeySet=3\r\nKey=", 0),
        0u)
        << text;
    EXPECT_LT(text.size(), kMaxChannelStateBytes);
}

// Anything but a whole state written by the agent is damaged, and none of it is used.
TEST(ChannelState, ADamagedStateIsToldFromAGoodOne) {
    const std::string good = ChannelStateText(Rotated());
    const auto resealed = [](std::string body) {
        Sha256Digest digest{};
        DigestOf(body, &digest);
        return body + "SHA256=" + HexDigest(digest) + "\r\n";
    };
    const std::string body = good.substr(0, good.size() - 73);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"a flipped byte", std::string(good).replace(30, 1, "7")},
        {"cut short", good.substr(0, good.size() / 2)},
        {"the digest line cut", good.substr(0, good.size() - 2)},
        {"another format, resealed", resealed("Format=2" + body.substr(8))},
        {"a key that is no key, resealed",
         resealed(std::string(body).replace(body.find("Key=") + 4, 4, "AAAA"))},
        {"a set number without keys, resealed",
         resealed("Format=1\r\nInstallation=0000000000000001\r\nSerial=0\r\nKeySet=2\r\n")},
        {"keys without a set number, resealed",
         resealed(std::string(body).replace(body.find("KeySet=3"), 8, "KeySet=0"))},
        {"a line out of order, resealed",
         resealed("Format=1\r\nSerial=0\r\nInstallation=0000000000000001\r\nKeySet=0\r\n")},
        {"too long", good + std::string(kMaxChannelStateBytes, '\n')},
        {"the digest in capitals", body + "SHA256=" +
                                       [&] {
                                           std::string hex = good.substr(good.size() - 66, 64);
                                           for (char& c : hex)
                                               c = static_cast<char>(
                                                   std::toupper(static_cast<unsigned char>(c)));
                                           return hex;
                                       }() +
                                       "\r\n"},
        {"the installation in capitals, resealed",
         resealed(
             std::string(body).replace(body.find("9f3c2a7b1d0e4c55"), 16, "9F3C2A7B1D0E4C55"))},
        {"a serial with a leading zero, resealed",
         resealed(std::string(body).replace(body.find("Serial=42"), 9, "Serial=042"))},
    };
    for (const auto& c : cases) {
        ChannelState state;
        state.highestSerial = 99;
        EXPECT_EQ(ParseChannelState(true, c.text, &state), StateFound::kDamaged) << c.what;
        EXPECT_EQ(state.highestSerial, 99u) << c.what;
    }
    ChannelState unused;
    EXPECT_EQ(ParseChannelState(false, good, &unused), StateFound::kMissing);
}

// A lost state never reaches past what the installed package pins: it starts again from the
// package's keys with a new identifier, and says so.
TEST(ChannelState, ARunStartsFromTheStateOrFromThePackage) {
    const ChannelState kept = Rotated();
    ChannelStart start = StartChannelState(StateFound::kGood, kept, 7);
    EXPECT_FALSE(start.write);
    EXPECT_EQ(start.state.installation, kept.installation);
    EXPECT_EQ(start.log, "");
    for (const StateFound found : {StateFound::kMissing, StateFound::kDamaged}) {
        start = StartChannelState(found, kept, 7);
        EXPECT_TRUE(start.write);
        EXPECT_EQ(start.state.installation, 7u);
        EXPECT_EQ(start.state.highestSerial, 0u);
        EXPECT_EQ(start.state.keys.version, 0u);
        EXPECT_TRUE(start.state.retired.empty());
    }
    EXPECT_EQ(StartChannelState(StateFound::kMissing, kept, 7).log,
              "Channel state missing: starting again from the package's pinned keys");
    EXPECT_EQ(StartChannelState(StateFound::kDamaged, kept, 7).log,
              "Channel state damaged: starting again from the package's pinned keys");

    // The state's set holds until an installed package pins a newer one.
    const KeySet package{1, {NewKey().q}};
    EXPECT_EQ(&PinnedKeys(kept, package), &kept.keys);
    EXPECT_EQ(&PinnedKeys(ChannelState{}, package), &package);
    const KeySet newer{4, {NewKey().q}};
    EXPECT_EQ(&PinnedKeys(kept, newer), &newer);
}

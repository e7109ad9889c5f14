#include "stub/channel/channel_state.h"

#include <cstdio>

#include "common/whole_number.h"
#include "stub/signing/key_formats.h"

namespace {

constexpr char kFormatLine[] = "Format=1";

std::string Hex64(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Reads "Name=value" lines in order, each once or, for lists, repeated.
class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {}
    // The value of the next line when it is named `name`.
    bool Next(std::string_view name, std::string_view* value) {
        const size_t end = text_.find("\r\n");
        if (end == std::string_view::npos) return false;
        const std::string_view line = text_.substr(0, end);
        if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
            line[name.size()] != '=')
            return false;
        *value = line.substr(name.size() + 1);
        text_.remove_prefix(end + 2);
        return true;
    }
    bool AtEnd() const { return text_.empty(); }

  private:
    std::string_view text_;
};

bool ParseKeyLines(Lines& lines, const char* name, size_t limit, std::vector<EcPoint>* keys) {
    std::string_view value;
    while (lines.Next(name, &value)) {
        EcPoint key{};
        if (keys->size() == limit || !ParsePinnedKey(value, &key) || Holds(*keys, key))
            return false;
        keys->push_back(key);
    }
    return true;
}

}  // namespace

std::string ChannelStateName(std::string_view infoFileName) {
    const size_t dot = infoFileName.rfind('.');
    return std::string(infoFileName.substr(0, dot)) + ".channel";
}

std::string ChannelStateText(const ChannelState& state) {
    std::string text = std::string(kFormatLine) + "\r\nInstallation=" + Hex64(state.installation) +
                       "\r\nSerial=" + std::to_string(state.highestSerial) +
                       "\r\nKeySet=" + std::to_string(state.keys.version) + "\r\n";
    for (const EcPoint& key : state.keys.keys) text += "Key=" + PinnedKeyText(key) + "\r\n";
    for (const EcPoint& key : state.retired) text += "Retired=" + PinnedKeyText(key) + "\r\n";
    Sha256Digest digest{};
    DigestOf(text, &digest);
    return text + "SHA256=" + HexDigest(digest) + "\r\n";
}

StateFound ParseChannelState(bool exists, std::string_view text, ChannelState* state) {
    if (!exists) return StateFound::kMissing;
    // The last line: "SHA256=" and 64 hex digits over everything before it.
    constexpr size_t kSumLine = 7 + 64 + 2;
    const size_t sum = text.size() >= kSumLine ? text.size() - kSumLine : 0;
    Sha256Digest expected{}, actual{};
    if (text.size() > kMaxChannelStateBytes || text.size() < kSumLine ||
        text.substr(sum, 7) != "SHA256=" || text.substr(text.size() - 2) != "\r\n" ||
        !ParseHexDigest(text.substr(sum + 7, 64), &expected) ||
        !DigestOf(text.substr(0, sum), &actual) || actual != expected)
        return StateFound::kDamaged;
    Lines lines(text.substr(0, sum));
    ChannelState parsed;
    std::string_view value;
    const bool read =
        lines.Next("Format", &value) && value == "1" && lines.Next("Installation", &value) &&
        value.size() == 16 && ParseWholeNumber(value, &parsed.installation, 16) &&
        lines.Next("Serial", &value) && ParseWholeNumber(value, &parsed.highestSerial) &&
        lines.Next("KeySet", &value) && ParseWholeNumber(value, &parsed.keys.version) &&
        ParseKeyLines(lines, "Key", kMaxPinnedKeys, &parsed.keys.keys) &&
        ParseKeyLines(lines, "Retired", kMaxRetiredKeys, &parsed.retired) && lines.AtEnd() &&
        (parsed.keys.version == 0) == parsed.keys.keys.empty();
    // Only the agent writes the state: any other spelling of the same values (hex in capitals,
    // leading zeros) is not its work.
    if (!read || ChannelStateText(parsed) != text) return StateFound::kDamaged;
    *state = std::move(parsed);
    return StateFound::kGood;
}

ChannelStart StartChannelState(StateFound found, const ChannelState& read,
                               uint64_t newInstallation) {
    ChannelStart start;
    if (found == StateFound::kGood) {
        start.state = read;
        return start;
    }
    start.state.installation = newInstallation;
    start.write = true;
    start.log = std::string(found == StateFound::kMissing ? "Channel state missing"
                                                          : "Channel state damaged") +
                ": starting again from the package's pinned keys";
    return start;
}

const KeySet& PinnedKeys(const ChannelState& state, const KeySet& packageKeys) {
    return state.keys.version >= packageKeys.version && !state.keys.keys.empty() ? state.keys
                                                                                 : packageKeys;
}

#include "tools/package_builder/manifest.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "stub/channel/key_set.h"
#include "stub/package/package_trailer.h"
#include "stub/package/tg_file_info.h"
#include "stub/signing/key_formats.h"
#include "stub/signing/signed_files.h"
#include "tools/package_builder/stdio_files.h"

namespace {

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::optional<uint64_t> Number(const std::string& text) {
    uint64_t value = 0;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.data() + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, value, hex ? 16 : 10);
    if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
    return value;
}

std::optional<bool> Boolean(const std::string& text) {
    if (text == "1" || text == "yes" || text == "true") return true;
    if (text == "0" || text == "no" || text == "false") return false;
    return std::nullopt;
}

std::string Resolve(const std::string& base, const std::string& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':') ||
        base.empty())
        return path;
    return base + "/" + path;
}

struct FlagName {
    const char* word;
    uint8_t bit;
};
constexpr FlagName kFlagNames[] = {
    {"ShowSpaceNotice", kShowSpaceNotice},
    {"MoreDisks", kMoreDisks},
    {"RelaunchFromCopy", kRelaunchFromCopy},
    {"ShowActivityBar", kShowActivityBar},
    {"AgentLog", kAgentLog},
};

// One key's value as its setter sees it; a setter that fails may say why in `why`, else the
// value is reported as bad.
struct KeyValue {
    const std::string& text;
    const std::string& base;
    std::string& why;
};

using KeySetter = bool (*)(Manifest&, const KeyValue&);

struct KeyRow {
    const char* section;
    const char* key;
    KeySetter set;
};

bool SetFlag(uint8_t& target, const std::string& text) {
    const std::optional<bool> b = Boolean(text);
    if (b) target = *b ? 1 : 0;
    return b.has_value();
}

bool SetBoolean(bool& target, const std::string& text) {
    const std::optional<bool> b = Boolean(text);
    if (b) target = *b;
    return b.has_value();
}

bool SetNumber(uint64_t& target, const std::string& text) {
    const std::optional<uint64_t> n = Number(text);
    if (n) target = *n;
    return n.has_value();
}

// A key file is a few hundred bytes; more is not a key.
constexpr std::streamsize kMaxKeyFile = 4096;

// A public key file, pinned as the parameters carry it. A private key is refused by name, so that
// it can never end up inside a package.
bool SetPublisherKey(std::string& target, const KeyValue& v) {
    const std::string path = Resolve(v.base, v.text);
    std::ifstream in(path, std::ios::binary);
    std::string text(kMaxKeyFile, '\0');
    in.read(text.data(), kMaxKeyFile);
    text.resize(static_cast<size_t>(in.gcount()));
    std::string der;
    EcPoint q{};
    if (text.empty()) {
        v.why = "cannot read the publisher key " + path;
    } else if (text.find("PRIVATE KEY-----") != std::string::npos) {
        v.why = path + " is a private key: pin the public key (wyvern-pack keygen writes both)";
    } else if (!ParsePem(text, kPublicKeyLabel, &der) || !ParsePublicKeyDer(der, &q)) {
        v.why = path + " is not a P-256 public key in PEM";
    } else {
        target = PinnedKeyText(q);
        return true;
    }
    return false;
}

bool AddSpareKey(std::vector<std::string>& spares, const KeyValue& v) {
    std::string key;
    if (!SetPublisherKey(key, v)) return false;
    if (spares.size() + 1 >= kMaxPinnedKeys) {
        v.why = "more than " + std::to_string(kMaxPinnedKeys) + " pinned keys";
        return false;
    }
    spares.push_back(key);
    return true;
}

// The build stamp of the package a web stub is made for: no older one is installed.
bool SetMadeFor(Manifest& m, const KeyValue& v) {
    const std::string path = Resolve(v.base, v.text);
    auto file = StdioFileReader::Open(path);
    const TGFileInfo package(file.get());
    if (!package.valid()) {
        v.why = "cannot read the package " + path;
        return false;
    }
    m.webMinimumStamp = package.trailer().buildStamp;
    return true;
}

bool SetFlagWords(Manifest& m, const KeyValue& v) {
    std::istringstream words(v.text);
    for (std::string word; words >> word;) {
        bool known = false;
        for (const FlagName& f : kFlagNames)
            if (word == f.word) m.flags |= f.bit, known = true;
        if (!known) {
            v.why = "unknown flag " + word;
            return false;
        }
    }
    return true;
}

// Entry keys act on the entry the last [entry] line opened.
constexpr KeyRow kKeys[] = {
    {"package", "stub",
     [](Manifest& m, const KeyValue& v) {
         m.stub = Resolve(v.base, v.text);
         return true;
     }},
    {"package", "flags", SetFlagWords},
    {"package", "web-install",
     [](Manifest& m, const KeyValue& v) { return SetFlag(m.webInstall, v.text); }},
    {"package", "confirm-download",
     [](Manifest& m, const KeyValue& v) { return SetFlag(m.confirmDownload, v.text); }},
    {"package", "make-agent-copy",
     [](Manifest& m, const KeyValue& v) { return SetFlag(m.makeAgentCopy, v.text); }},
    {"package", "is-agent",
     [](Manifest& m, const KeyValue& v) { return SetFlag(m.isAgent, v.text); }},
    {"package", "checksum",
     [](Manifest& m, const KeyValue& v) {
         m.checksumPassAll = v.text == "1234";
         return v.text == "compute" || v.text == "1234";
     }},
    {"package", "build-stamp",
     [](Manifest& m, const KeyValue& v) {
         uint64_t stamp = 0;
         const bool ok = SetNumber(stamp, v.text);
         m.buildStamp = stamp;
         return ok;
     }},
    {"package", "disk-size",
     [](Manifest& m, const KeyValue& v) { return SetNumber(m.diskSize, v.text); }},
    {"package", "signature",
     [](Manifest& m, const KeyValue& v) { return SetNumber(m.signatureSize, v.text); }},
    {"update", "url", [](Manifest& m, const KeyValue& v) { return m.updateUrl = v.text, true; }},
    {"update", "info-file",
     [](Manifest& m, const KeyValue& v) { return m.infoFile = v.text, true; }},
    {"update", "agent-exe",
     [](Manifest& m, const KeyValue& v) { return m.agentExe = v.text, true; }},
    {"update", "token",
     [](Manifest& m, const KeyValue& v) { return m.updateToken = v.text, true; }},
    {"update", "token-scrambled",
     [](Manifest& m, const KeyValue& v) { return m.updateTokenScrambled = v.text, true; }},
    {"update", "run-hidden",
     [](Manifest& m, const KeyValue& v) { return SetBoolean(m.runHidden, v.text); }},
    {"update", "publisher-key",
     [](Manifest& m, const KeyValue& v) { return SetPublisherKey(m.updateKey, v); }},
    {"update", "spare-key",
     [](Manifest& m, const KeyValue& v) { return AddSpareKey(m.updateSpareKeys, v); }},
    {"update", "product",
     [](Manifest& m, const KeyValue& v) { return m.product = v.text, !v.text.empty(); }},
    {"update", "key-set",
     [](Manifest& m, const KeyValue& v) {
         uint64_t set = 0;
         if (!SetNumber(set, v.text) || set == 0 || set > UINT32_MAX) return false;
         m.keySet = static_cast<uint32_t>(set);
         return true;
     }},
    {"web", "publisher-key",
     [](Manifest& m, const KeyValue& v) { return SetPublisherKey(m.webKey, v); }},
    {"web", "spare-key",
     [](Manifest& m, const KeyValue& v) { return AddSpareKey(m.webSpareKeys, v); }},
    {"web", "made-for", SetMadeFor},
    {"web", "minimum-build-stamp",
     [](Manifest& m, const KeyValue& v) {
         uint64_t stamp = 0;
         if (!SetNumber(stamp, v.text)) return false;
         m.webMinimumStamp = stamp;
         return true;
     }},
    {"web", "package-digest",
     [](Manifest& m, const KeyValue& v) {
         Sha256Digest digest{};
         if (!ParseHexDigest(v.text, &digest)) return false;
         m.webDigest = HexDigest(digest);
         return true;
     }},
    {"web", "url", [](Manifest& m, const KeyValue& v) { return m.packageUrl = v.text, true; }},
    {"web", "file", [](Manifest& m, const KeyValue& v) { return m.packageFile = v.text, true; }},
    {"web", "always-download",
     [](Manifest& m, const KeyValue& v) { return SetBoolean(m.alwaysDownload, v.text); }},
    {"web", "token", [](Manifest& m, const KeyValue& v) { return m.webToken = v.text, true; }},
    {"web", "token-scrambled",
     [](Manifest& m, const KeyValue& v) { return m.webTokenScrambled = v.text, true; }},
    {"web", "size", [](Manifest& m, const KeyValue& v) { return m.packageSize = v.text, true; }},
    {"entry", "name",
     [](Manifest& m, const KeyValue& v) { return m.entries.back().name = v.text, true; }},
    {"entry", "source",
     [](Manifest& m, const KeyValue& v) {
         m.entries.back().source = Resolve(v.base, v.text);
         return true;
     }},
    {"entry", "method",
     [](Manifest& m, const KeyValue& v) {
         m.entries.back().compressed = v.text == "compressed";
         return v.text == "compressed" || v.text == "stored";
     }},
    {"entry", "stamp",
     [](Manifest& m, const KeyValue& v) {
         if (v.text == "file") return true;
         const std::optional<uint64_t> n = Number(v.text);
         if (!n || *n > UINT32_MAX) return false;
         m.entries.back().dosStamp = static_cast<uint32_t>(*n);
         return true;
     }},
};

const KeyRow* FindKey(const std::string& section, const std::string& key) {
    for (const KeyRow& row : kKeys)
        if (section == row.section && key == row.key) return &row;
    return nullptr;
}

}  // namespace

std::optional<Manifest> ParseManifest(const std::string& text, const std::string& baseDirectory,
                                      std::string& error) {
    Manifest m;
    std::istringstream lines(text);
    std::string line, section;
    int number = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("unclosed section");
            section = Trim(line.substr(1, line.size() - 2));
            if (section.rfind("language ", 0) == 0) {
                m.languages.push_back({Trim(section.substr(9)), {}});
                section = "language";
            } else if (section == "entry") {
                m.entries.emplace_back();
            } else if (section == "web") {
                m.hasWeb = true;
            } else if (section != "package" && section != "update") {
                return fail("unknown section [" + section + "]");
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return fail("expected key = value");
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        if (section == "language") {
            m.languages.back().strings.emplace_back(key, value);
            continue;
        }
        if (section.empty()) return fail("key outside a section");
        const KeyRow* row = FindKey(section, key);
        if (!row) return fail("unknown key " + key);
        std::string why;
        if (!row->set(m, KeyValue{value, baseDirectory, why}))
            return fail(why.empty() ? "bad value for " + key + ": " + value : why);
    }
    for (const ManifestEntry& e : m.entries)
        if (e.name.empty() || e.source.empty()) {
            error = "every [entry] needs a name and a source";
            return std::nullopt;
        }
    // A spare stands in for a key that is pinned; a set number numbers pinned keys.
    if ((!m.updateSpareKeys.empty() || m.keySet) && m.updateKey.empty()) {
        error = "[update] spare-key and key-set need a publisher-key";
        return std::nullopt;
    }
    if (!m.webSpareKeys.empty() && m.webKey.empty()) {
        error = "[web] spare-key needs a publisher-key";
        return std::nullopt;
    }
    for (const auto& [key, spares] :
         {std::pair(&m.updateKey, &m.updateSpareKeys), std::pair(&m.webKey, &m.webSpareKeys)})
        for (size_t i = 0; i < spares->size(); ++i)
            if ((*spares)[i] == *key || std::find(spares->begin(), spares->begin() + i,
                                                  (*spares)[i]) != spares->begin() + i) {
                error = "a spare-key repeats a key already pinned";
                return std::nullopt;
            }
    return m;
}

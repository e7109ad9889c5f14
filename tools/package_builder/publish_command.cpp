#include "tools/package_builder/publish_command.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>

#include "common/whole_number.h"
#include "stub/channel/channel_keys.h"
#include "stub/channel/key_set.h"
#include "stub/channel/profile_text.h"
#include "stub/channel/rollout.h"
#include "stub/channel/utc_time.h"
#include "stub/signing/key_formats.h"
#include "stub/signing/signed_files.h"
#include "tools/package_builder/command_files.h"
#include "tools/package_builder/info_file.h"

namespace {

// An information file is read whole by the agent, which stops at 16 MiB; a publisher's is small.
constexpr size_t kMaxInfoBytes = 1u << 20;
constexpr int64_t kDay = 86400;
constexpr int64_t kDefaultExpiryDays = 30;

struct PublishOptions {
    std::optional<int64_t> expires;  // UTC seconds
    std::optional<int64_t> expiresInDays;
    std::optional<uint64_t> serial;
    std::optional<std::string> product;
    std::optional<uint32_t> keySet;
    std::vector<std::string> keyFiles;
    std::optional<uint32_t> rolloutDays;
    std::optional<int64_t> start;
    std::optional<bool> critical, halted;
    std::optional<std::string> package;
};

template <typename Number>
bool Take(const std::string& text, std::optional<Number>* into) {
    Number value{};
    if (!ParseWholeNumber(text, &value)) return false;
    *into = value;
    return true;
}

bool TakeTime(const std::string& text, std::optional<int64_t>* into) {
    int64_t value = 0;
    if (!ParseUtcTime(text, &value)) return false;
    *into = value;
    return true;
}

bool TakeSwitch(const std::string& text, std::optional<bool>* into) {
    if (text != "0" && text != "1") return false;
    *into = text == "1";
    return true;
}

// Every option takes one value; a wrong word or value is a usage mistake.
bool ParseOptions(const std::vector<std::string>& args, PublishOptions* o) {
    for (size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return false;
        const std::string& option = args[i];
        const std::string& value = args[i + 1];
        bool ok = false;
        if (option == "--expires")
            ok = TakeTime(value, &o->expires);
        else if (option == "--expires-in")
            ok = Take(value, &o->expiresInDays);
        else if (option == "--serial")
            ok = Take(value, &o->serial);
        else if (option == "--product")
            ok = !value.empty() && (o->product = value, true);
        else if (option == "--key-set")
            ok = Take(value, &o->keySet) && *o->keySet > 0;
        else if (option == "--key")
            ok = (o->keyFiles.push_back(value), true);
        else if (option == "--rollout")
            ok = Take(value, &o->rolloutDays);
        else if (option == "--start")
            ok = TakeTime(value, &o->start);
        else if (option == "--critical")
            ok = TakeSwitch(value, &o->critical);
        else if (option == "--halt")
            ok = TakeSwitch(value, &o->halted);
        else if (option == "--package")
            ok = (o->package = value, true);
        if (!ok) return false;
    }
    return !(o->expires && o->expiresInDays) && !(o->keySet && o->keyFiles.empty());
}

std::string Value(const std::string& text, const char* section, const char* key) {
    return ProfileValue(text, section, key).value_or("");
}

// Sets a boolean key to "1", or removes it.
std::string Switch(const std::string& text, const char* section, const char* key, bool on) {
    return on ? SetProfileValue(text, section, key, "1") : RemoveProfileValue(text, section, key);
}

}  // namespace

int PublishCommand(const std::vector<std::string>& args) {
    PublishOptions o;
    if (args.size() < 2 || !ParseOptions(args, &o)) return 2;
    const std::string& keyPath = args[0];
    const std::string& infoPath = args[1];
    EcKeyPair signer;
    if (!ReadPrivateKey(keyPath, &signer))
        return Fail(keyPath + " is not a P-256 private key in PKCS#8 PEM");
    std::string text;
    if (!ReadSmall(infoPath, kMaxInfoBytes, &text)) return Fail("cannot read " + infoPath);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));

    // Freshness: a serial above the last one and an expiry.
    const ChannelKeys before = ReadChannelKeys(text);
    const uint64_t serial = o.serial ? *o.serial : before.serial + 1;
    if (o.serial && *o.serial <= before.serial)
        std::cerr << "wyvern-pack: note: serial " << serial << " is not above " << before.serial
                  << ", which agents that took it will refuse as an older publication\n";
    const int64_t expires =
        o.expires ? *o.expires : now + o.expiresInDays.value_or(kDefaultExpiryDays) * kDay;
    text = SetProfileValue(text, kChannelSection, kSerialKey, std::to_string(serial));
    text = SetProfileValue(text, kChannelSection, kExpiresKey, UtcTimeText(expires));
    if (o.product) text = SetProfileValue(text, kChannelSection, kProductKey, *o.product);

    // The next key set: the keys given, under the number given or the next one.
    if (!o.keyFiles.empty()) {
        std::vector<EcPoint> keys;
        for (const std::string& file : o.keyFiles) {
            std::string der;
            EcPoint q{};
            if (!ReadKey(file, kPublicKeyLabel, &der) || !ParsePublicKeyDer(der, &q))
                return Fail(file + " is not a P-256 public key in PEM");
            keys.push_back(q);
        }
        std::vector<EcPoint> checked;
        if (!ParseKeyList(KeyListText(keys), &checked))
            return Fail("a key set holds 1 to " + std::to_string(kMaxPinnedKeys) +
                        " different keys");
        const uint32_t set = o.keySet ? *o.keySet : std::max<uint32_t>(before.keySet, 1) + 1;
        // Installations take only a set above the one they pin.
        if (set <= before.keySet)
            return Fail("key set " + std::to_string(set) + " is not above set " +
                        std::to_string(before.keySet) + " that " + infoPath +
                        " announced: agents would ignore it");
        text = SetProfileValue(text, kChannelSection, kKeySetKey, std::to_string(set));
        text = SetProfileValue(text, kChannelSection, kKeysKey, KeyListText(keys));
    }
    // Agents that moved to the announced set refuse anything its keys did not sign.
    const ChannelKeys after = ReadChannelKeys(text);
    std::vector<EcPoint> announced;
    if (after.keySet && (!ParseKeyList(after.keys, &announced) || !Holds(announced, signer.q)))
        return Fail(keyPath + " is not one of the keys of set " + std::to_string(after.keySet) +
                    " that " + infoPath + " announces: sign with a key of that set");
    if (!before.keys.empty() && !o.keyFiles.empty()) {
        std::vector<EcPoint> previous;
        if (ParseKeyList(before.keys, &previous) && !Holds(previous, signer.q))
            return Fail(keyPath + " is not one of the keys of set " +
                        std::to_string(before.keySet) +
                        ": agents still on that set would refuse the announcement");
    }

    // The rollout of the release the file offers.
    if (o.rolloutDays && *o.rolloutDays == 0) {
        text = RemoveProfileValue(text, kRolloutSection, kRolloutDaysKey);
        text = RemoveProfileValue(text, kRolloutSection, kRolloutStartKey);
    } else if (o.rolloutDays) {
        text =
            SetProfileValue(text, kRolloutSection, kRolloutDaysKey, std::to_string(*o.rolloutDays));
        text = SetProfileValue(text, kRolloutSection, kRolloutStartKey,
                               UtcTimeText(o.start.value_or(now)));
    } else if (o.start) {
        text = SetProfileValue(text, kRolloutSection, kRolloutStartKey, UtcTimeText(*o.start));
    }
    if (o.critical) text = Switch(text, kRolloutSection, kCriticalKey, *o.critical);
    if (o.halted) text = Switch(text, kRolloutSection, kHaltedKey, *o.halted);

    // The package the file announces, by size and digest.
    if (o.package) {
        Sha256Digest digest{};
        if (!FileDigest(*o.package, &digest)) return Fail("cannot read " + *o.package);
        std::error_code ec;
        const std::string size = std::to_string(std::filesystem::file_size(*o.package, ec));
        text = SetProfileValue(text, "NewSetup", "SizeOfUpdateFile", size);
        text = SetProfileValue(text, "NewSetup", "SHA256OfUpdateFile", HexDigest(digest));
    }

    if (!WriteWhole(infoPath, text)) return Fail("cannot write " + infoPath);
    Sha256Digest digest{};
    DigestOf(text, &digest);
    const std::string signature = infoPath + kSignatureSuffix;
    if (const int status = WriteSignature(signer, keyPath, digest, infoPath, signature))
        return status;

    const RolloutKeys rollout = ReadRolloutKeys(text);
    std::cout << infoPath << ": Serial=" << serial << " Expires=" << UtcTimeText(expires);
    if (const std::string product = Value(text, kChannelSection, kProductKey); !product.empty())
        std::cout << " Product=" << product;
    if (after.keySet)
        std::cout << " KeySet=" << after.keySet << " (" << announced.size() << " keys)";
    std::cout << "\n";
    if (rollout.days || rollout.critical || rollout.halted)
        std::cout << infoPath << ": Rollout Days=" << rollout.days
                  << " Start=" << (rollout.startValid ? UtcTimeText(rollout.start) : "none")
                  << " Critical=" << rollout.critical << " Halted=" << rollout.halted << "\n";
    std::cout << signature << "\n";
    return 0;
}

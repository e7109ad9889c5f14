#include "stub/channel/package_pins.h"

#include "common/whole_number.h"

namespace {

// The primary key followed by the spares; empty when any of them is not a key.
std::vector<EcPoint> PinnedKeyList(const std::string& primary, const std::string& spares) {
    std::vector<EcPoint> keys;
    if (primary.empty() || !ParseKeyList(spares.empty() ? primary : primary + "," + spares, &keys))
        return {};
    return keys;
}

}  // namespace

PackagePins AgentPinsOf(const TGFileInfo& own) {
    PackagePins pins;
    pins.keys.keys = PinnedKeyList(own.PublisherKey(), own.UpdateParam(kSpareKeysItem));
    if (!ParseWholeNumber(own.UpdateParam(kKeySetItem), &pins.keys.version) ||
        pins.keys.version == 0)
        pins.keys.version = 1;
    pins.product = own.UpdateParam(kProductItem);
    return pins;
}

WebPins WebPinsOf(const TGFileInfo& stub) {
    WebPins pins;
    pins.keyPinned = !stub.WebPublisherKey().empty();
    pins.keys = PinnedKeyList(stub.WebPublisherKey(), stub.WebParam(kSpareKeysItem));
    pins.digest = stub.WebPackageDigest();
    const std::string stamp = stub.WebParam(kMinimumBuildStampItem);
    // A minimum that is no number keeps every package out.
    pins.hasMinimumStamp = !stamp.empty();
    if (pins.hasMinimumStamp && !ParseWholeNumber(stamp, &pins.minimumStamp))
        pins.minimumStamp = UINT64_MAX;
    return pins;
}

bool Pins(const WebPins& pins) {
    return pins.keyPinned || !pins.digest.empty() || pins.hasMinimumStamp;
}

Refusal CheckWebPackage(const WebPins& pins, const Sha256Digest& digest,
                        const std::string* signature, const TGFileInfo& package) {
    if (!pins.digest.empty() && CheckDigest(pins.digest, digest) != Refusal::kNone)
        return Refusal::kDigestMismatch;
    if (pins.keyPinned) {
        if (pins.keys.empty()) return Refusal::kWrongKey;
        Refusal refusal = CheckSignatureByKeys(pins.keys, {}, digest, signature);
        // A package that names another publisher's key was signed with it.
        EcPoint named{};
        if (refusal == Refusal::kBadSignature &&
            ParsePinnedKey(package.WebPublisherKey(), &named) && !Holds(pins.keys, named))
            refusal = Refusal::kWrongKey;
        if (refusal != Refusal::kNone) return refusal;
    }
    if (pins.hasMinimumStamp && package.trailer().buildStamp < pins.minimumStamp)
        return Refusal::kOlderPackage;
    return Refusal::kNone;
}

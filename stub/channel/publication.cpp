#include "stub/channel/publication.h"

#include "stub/channel/freshness.h"

PublicationVerdict JudgePublication(const Publication& p) {
    PublicationVerdict verdict;
    verdict.state = p.state;
    const KeySet& pinned = PinnedKeys(p.state, p.pins.keys);
    Sha256Digest digest{};
    if (!DigestOf(p.info, &digest)) {
        verdict.refusal = Refusal::kBadSignature;
        return verdict;
    }
    // Nothing the file says counts before its signature holds.
    verdict.refusal = CheckSignatureByKeys(pinned.keys, p.state.retired, digest, p.signature);
    const ChannelKeys keys = ReadChannelKeys(p.info);
    if (verdict.refusal == Refusal::kNone) verdict.refusal = CheckProduct(p.pins.product, keys);
    if (verdict.refusal == Refusal::kNone)
        verdict.refusal = CheckFreshness(keys, p.state.highestSerial, p.nowUtc);
    if (verdict.refusal != Refusal::kNone) return verdict;
    const Rotation rotation = ApplyAnnouncement(pinned, p.state.retired, keys.keySet, keys.keys);
    if (rotation.refusal != Refusal::kNone) {
        verdict.refusal = rotation.refusal;
        return verdict;
    }
    if (rotation.rotated) {
        verdict.state.keys = rotation.pinned;
        verdict.state.retired = rotation.retired;
        verdict.log.push_back(RotationLogLine(pinned, rotation));
    }
    if (keys.serial > verdict.state.highestSerial) verdict.state.highestSerial = keys.serial;
    verdict.stateChanged = rotation.rotated || keys.serial > p.state.highestSerial;
    return verdict;
}

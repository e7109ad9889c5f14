// Arbitrary text as a signed information file's channel and rollout keys, as an installation's
// state, as a time and as a key list. A state that reads as good writes back to the same bytes.
#include <cstdint>
#include <string>

#include "stub/channel/channel_state.h"
#include "stub/channel/publication.h"
#include "stub/channel/rollout.h"
#include "stub/channel/utc_time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ChannelState state;
    if (ParseChannelState(true, text, &state) == StateFound::kGood &&
        ChannelStateText(state) != text)
        __builtin_trap();
    const RolloutKeys rollout = ReadRolloutKeys(text);
    JudgeRollout(rollout, state.installation, rollout.start, false);
    const std::string signature = text.substr(0, 72);
    JudgePublication({text, &signature, PackagePins{}, state, 0});
    int64_t seconds = 0;
    if (ParseUtcTime(text, &seconds) && UtcTimeText(seconds) != text) __builtin_trap();
    std::vector<EcPoint> keys;
    if (ParseKeyList(text, &keys) && KeyListText(keys) != text) __builtin_trap();
    return 0;
}

// The X_ agent's process-wide cycle variables, which the control messages set and the timer ticks
// read.
#pragma once

#include <cstdint>
#include <string>

#include "stub/agent/agent_codes.h"

inline constexpr int kTransientCount = 8;
inline constexpr uint8_t kTransientUnset = 255;

// The transient settings in the order "/TRANSIENT=" and codes 20-25 give them.
enum Transient {
    kImmediateUpdate,
    kConfirmDownload,
    kConfirmInstall,
    kBackgroundUpdate,
    kInformFinish,
    kRestartProcess,
    kConfirmDownloadForce,
    kConfirmInstallForce,
};

struct CycleVariables {
    int64_t tickCounter = -3;
    int64_t stopCode = -1;  // -1 runs on; n >= 0 ends the agent after n more ticks
    CycleMode cycleMode = CycleMode::kTimed;
    bool cycleRequested = false;
    bool infoOnlyRequested = false;
    bool probingEnabled = true;
    CycleState cycleState = CycleState::kIdle;
    bool busy = false;
    bool testMode = false;
    std::string testSource;
    uint8_t transient[kTransientCount] = {255, 255, 255, 255, 255, 255, 255, 255};
};

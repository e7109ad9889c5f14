// The X_ agent's variables: the cycle's, which the control messages set and the timer ticks read,
// the peer the control messages register and the agent's own window.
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
    bool testModeRead = false;
    int64_t testModeReadAt = 0;  // seconds since 1899-12-30
    uint8_t transient[kTransientCount] = {255, 255, 255, 255, 255, 255, 255, 255};

    WindowId window = 0;  // the agent's main window, once made
    WindowId peerWindow = 0;
    unsigned peerMessage = 0;
};

// The numbers the agent shares with other programs and with its own windows, by name: the control
// messages, the peer notifications, the cycle files, the cycle's states and modes and the owner
// values of its message boxes.
#pragma once

#include <cstdint>

// A window handle of the system as a number; 0 is none.
using WindowId = uintptr_t;

// Messages of the system the agent posts: to a program it stops, and to its own window.
inline constexpr unsigned kWmDestroy = 0x0002;
inline constexpr unsigned kWmClose = 0x0010;
inline constexpr unsigned kWmQuit = 0x0012;
// wParam and lParam of a message posted to a program's main window.
inline constexpr uintptr_t kMainWindowWParam = 15;
inline constexpr intptr_t kMainWindowLParam = 255;

// Window messages of the agent's control protocol.
inline constexpr unsigned kWmShutDown = 1123;
inline constexpr unsigned kWmLocalMsg = 1124;
inline constexpr unsigned kWmAgentMsg = 1125;

// wParam of the peer message; the cycle's milestones carry a PeerPhase as lParam.
enum class PeerCode : unsigned {
    kInfoDownload = 40,
    kFileDownload = 41,  // the update package or the inform file
    kInstall = 42,
    kLoopEnded = 43,
    kAgentWindow = 50,
    kCommandMessage = 51,
};
enum class PeerPhase : long { kStart = 1, kEnd = 2 };

enum class CycleFileKind : int { kInfo = 1, kUpdatePackage = 2, kInform = 3 };

// What the cycle is doing; wm_AgentMsg code 7 answers it.
enum class CycleState : int { kIdle = 0, kInfoFile = 1, kPackageOrInformFile = 2, kInstalling = 3 };

enum class CycleMode : int { kTimed = 0, kInteractive = 1, kInteractiveRequested = 2 };

// The owner a box of the agent is given: 0 puts the caption in bold at the head of the text, 2
// also greys the Close item of its window menu.
enum class BoxOwnerCode : int { kCaptionInText = 0, kPlain = 1, kNoClose = 2 };

// wm_AgentMsg command codes (wParam); getters answer the value, setters 0.
enum class AgentCommand : unsigned {
    kVersionOriginal = 4,
    kVersionNew = 5,
    kCycleState = 7,
    kProbeInterval = 8,
    kReAskInterval = 9,
    kProbeLast = 10,
    kReAskLast = 11,
    kSetProbeInterval = 12,
    kSetReAskInterval = 13,
    kSetProbeLast = 14,
    kSetReAskLast = 15,
    kSetTransientFirst = 20,  // ... 25: transient settings 1-6
    kSetTransientLast = 25,
    kSetStopCode = 30,
    kPerformUpdateCycle = 31,  // argument 2: an interactive check
    kDownloadInfoFile = 32,
};
inline constexpr long kInteractiveCheckArgument = 2;

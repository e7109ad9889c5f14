// A tap on the system-call seam for the PAL's tests: every call goes on to the controller
// emulator, and the ioctl structures are kept as the driver received them, decoded with the
// binding's layouts (whose bytes mpt_ioctl_test.cpp pins down), so that a test can check what
// the PAL chose to send: sizes, timeouts, the message and the data.
#pragma once

#include <cstdint>
#include <vector>

#include "flash/facts/mpt_ioctl.h"

using TapBytes = std::vector<uint8_t>;

// One MPTCOMMAND as the driver received it.
struct TappedCommand {
    unsigned long requestNumber = 0;
    MptCommand fields;  // its message span is not kept; see `message`
    TapBytes message;
    TapBytes dataOut;
};

class DriverTap {
  public:
    DriverTap();  // installs itself in front of the emulator
    ~DriverTap();
    DriverTap(const DriverTap&) = delete;
    DriverTap& operator=(const DriverTap&) = delete;

    std::vector<TappedCommand> commands;
    std::vector<TapBytes> hardResets;    // the 12 structure bytes of each
    std::vector<TapBytes> infoRequests;  // the 12 header bytes of each

  private:
    friend struct DriverTapCalls;
    void Record(unsigned long request, const void* arg);
};

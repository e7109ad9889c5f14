// The control driver's ioctl structures as the kernel reads them, in the layouts the binding
// writes (flash/facts/mpt_ioctl.h). The layout is chosen by the request number alone: a caller
// that sends the 64-bit command to a 32-bit driver (or the reverse) gets EINVAL, as it would from
// the kernel of the other width.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "flash/facts/mpt_ioctl.h"
#include "flash/lab/lab.h"

namespace emu {

// The largest request frame the controller takes; the driver refuses a longer message.
constexpr size_t kMaxRequestBytes = 128;

struct CommandFrame {
    MptIoctlHeader header;
    uint32_t timeout = 0;
    uint8_t* replyBuffer = nullptr;
    uint8_t* dataIn = nullptr;
    const uint8_t* dataOut = nullptr;
    uint32_t maxReplyBytes = 0;
    uint32_t dataInSize = 0;
    uint32_t dataOutSize = 0;
    // The driver's copy of the request message.
    std::array<uint8_t, kMaxRequestBytes> message{};
    size_t messageLength = 0;  // dataSgeOffset * 4
};

// Whether the request number is MPTCOMMAND in either width.
bool IsCommandRequest(unsigned long request);
const char* IoctlName(unsigned long request);

// 0, or the negated errno: EFAULT without a structure, EINVAL for the other width's layout or
// a message length past the request frame.
int DecodeHeader(const void* arg, MptIoctlHeader* header);
int DecodeCommand(unsigned long request, const void* arg, CommandFrame* frame);

// Fills every field of MPTIOCINFO after the header.
void EncodeIocInfo(const ControllerDescription& description, void* arg);

}  // namespace emu

#include "flash/emulator/ioctl_layout.h"

#include <algorithm>
#include <cerrno>

#include "common/bytes.h"

namespace emu {
namespace {

std::span<const uint8_t> Bytes(const void* arg, size_t size) {
    return {static_cast<const uint8_t*>(arg), size};
}

template <typename Pointer>
Pointer* AddressOf(uint64_t address) {
    return reinterpret_cast<Pointer*>(static_cast<uintptr_t>(address));
}

}  // namespace

bool IsCommandRequest(unsigned long request) {
    return MptCommandLayoutFor(request) != nullptr;
}

const char* IoctlName(unsigned long request) {
    if (request == MPTIOCINFO) return "MPTIOCINFO";
    if (request == MPTHARDRESET) return "MPTHARDRESET";
    return IsCommandRequest(request) ? "MPTCOMMAND" : nullptr;
}

int DecodeHeader(const void* arg, MptIoctlHeader* header) {
    if (!arg) return -EFAULT;
    *header = DecodeMptIoctlHeader(Bytes(arg, kMptIoctlHeaderSize));
    return 0;
}

int DecodeCommand(unsigned long request, const void* arg, CommandFrame* frame) {
    const MptCommandLayout* layout = MptCommandLayoutFor(request);
    // Pointers in the structure are addresses of this process, so only the layout of this
    // build's pointer width can be served.
    if (!layout || layout->pointerSize != sizeof(void*)) return -EINVAL;
    if (!arg) return -EFAULT;
    // The message's length decides how much of the caller's memory the structure takes.
    const uint64_t messageLength =
        uint64_t{ByteReader(arg, layout->message).U32(layout->dataSgeOffset)} * 4;
    if (messageLength > kMaxRequestBytes) return -EINVAL;
    MptCommand command;
    if (!DecodeMptCommand(*layout, Bytes(arg, layout->message + messageLength), &command)) {
        return -EINVAL;
    }
    frame->header = command.header;
    frame->timeout = command.timeoutSeconds;
    frame->replyBuffer = AddressOf<uint8_t>(command.replyFrameBufPtr);
    frame->dataIn = AddressOf<uint8_t>(command.dataInBufPtr);
    frame->dataOut = AddressOf<const uint8_t>(command.dataOutBufPtr);
    frame->maxReplyBytes = command.maxReplyBytes;
    frame->dataInSize = command.dataInSize;
    frame->dataOutSize = command.dataOutSize;
    frame->messageLength = command.message.size();
    std::copy(command.message.begin(), command.message.end(), frame->message.begin());
    return 0;
}

void EncodeIocInfo(const ControllerDescription& d, void* arg) {
    MptIocInfo info;
    info.header = DecodeMptIoctlHeader(Bytes(arg, kMptIoctlHeaderSize));
    info.adapterType = d.adapterType;
    info.port = d.port;
    info.pciId = d.pciDeviceId;
    info.hwRev = d.pciRevision;
    info.subSystemDevice = d.subsystemDeviceId;
    info.subSystemVendor = d.subsystemVendorId;
    info.numDevices = d.numDevices;
    info.fwVersion = d.fwVersion;
    info.biosVersion = d.biosVersion;
    // The text field keeps its terminating zero.
    d.driverVersion.copy(info.driverVersion, kMptDriverVersionLength - 1);
    info.busChangeEvent = static_cast<uint8_t>(d.busChangeEvent);
    info.hostId = static_cast<uint8_t>(d.hostId);
    info.pciInfo = EncodeMptPciLocation({d.pciDevice, d.pciFunction, d.pciBus});
    info.adapterWord = d.adapterWord;
    EncodeMptIocInfo(info, {static_cast<uint8_t*>(arg), kMptIocInfoSize});
}

}  // namespace emu

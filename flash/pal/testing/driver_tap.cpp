#include "flash/pal/testing/driver_tap.h"

#include "common/bytes.h"
#include "flash/pal/linux/sys_calls.h"

namespace {

DriverTap* gTap = nullptr;

TapBytes Copy(const void* from, size_t count) {
    const uint8_t* bytes = static_cast<const uint8_t*>(from);
    return TapBytes(bytes, bytes + count);
}

}  // namespace

struct DriverTapCalls {
    static int Open(const char* path, int flags) { return PlatformSysCalls().open(path, flags); }
    static int Close(int fd) { return PlatformSysCalls().close(fd); }
    static int Ioctl(int fd, unsigned long request, void* arg) {
        gTap->Record(request, arg);
        return PlatformSysCalls().ioctl(fd, request, arg);
    }
    static int System(const char* command) { return PlatformSysCalls().system(command); }
    static constexpr SysCalls kCalls{Open, Close, Ioctl, System};
};

DriverTap::DriverTap() {
    gTap = this;
    OverrideSysCalls(&DriverTapCalls::kCalls);
}

DriverTap::~DriverTap() {
    OverrideSysCalls(nullptr);
    gTap = nullptr;
}

void DriverTap::Record(unsigned long request, const void* arg) {
    if (!arg) return;
    if (request == MPTIOCINFO) infoRequests.push_back(Copy(arg, kMptIoctlHeaderSize));
    if (request == MPTHARDRESET) hardResets.push_back(Copy(arg, kMptHardResetSize));
    if (request != kMptCommandNative.requestNumber) return;
    const MptCommandLayout& layout = kMptCommandNative;
    // The fixed part first: its dataSgeOffset tells how long the whole structure is.
    const size_t messageLength =
        size_t{ByteReader(arg, layout.fixedSize).U32(layout.dataSgeOffset)} * 4;
    TapBytes structure = Copy(arg, MptCommandSize(layout, messageLength));
    TappedCommand tapped;
    tapped.requestNumber = request;
    if (!DecodeMptCommand(layout, structure, &tapped.fields)) return;
    tapped.message.assign(tapped.fields.message.begin(), tapped.fields.message.end());
    tapped.fields.message = {};
    if (tapped.fields.dataOutBufPtr) {
        tapped.dataOut =
            Copy(reinterpret_cast<const void*>(static_cast<uintptr_t>(tapped.fields.dataOutBufPtr)),
                 tapped.fields.dataOutSize);
    }
    commands.push_back(std::move(tapped));
}

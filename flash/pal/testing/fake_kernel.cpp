/*
 * Routes the program's open, close, ioctl and system calls into one FakeKernel, which logs each
 * call, hands out descriptors for known paths and answers three kinds of driver request by reading
 * the argument bytes at fixed offsets. The constructor points gKernel at itself and installs the
 * FakeKernelCalls trampolines through OverrideSysCalls; the destructor removes both, so the most
 * recently constructed instance receives the calls. Info and hard-reset requests are answered from
 * the matching FakeController. Command requests are decoded into a SentCommand, recorded, and
 * passed to the responder (ModelController by default); its reply and data are then copied back
 * through the addresses held in the argument, capped at the sizes the caller declared.
 */
#include "flash/pal/testing/fake_kernel.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/bytes.h"

namespace {

// Set by the constructor and cleared by the destructor; every trampoline in FakeKernelCalls
// forwards to it.
FakeKernel* gKernel = nullptr;

// The driver's request numbers, written out here rather than taken from the binding.
constexpr unsigned long kIocInfo = 0xC05C6D11;
// Command treats kCommand64 as the layout with 64-bit buffer addresses (72 fixed bytes) and
// kCommand32 as the one with 32-bit addresses (56 fixed bytes).
constexpr unsigned long kCommand32 = 0xC0386D14;
constexpr unsigned long kCommand64 = 0xC0486D14;
constexpr unsigned long kHardReset = 0xC00C6D18;

// Open accepts a path with this prefix when the rest is the decimal number of a registered
// controller, e.g. "/proc/mpt/ioc3" for ioc 3, even if that path is not in nodes.
const char* const kProcPrefix = "/proc/mpt/ioc";

// Turns an address read out of an ioctl argument back into a pointer; this works because the
// caller's buffers live in the same process.
uint8_t* At(uint64_t address) {
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
}

}  // namespace

// Plain static functions, so they fit the SysCalls function table; they reach FakeKernel's private
// members, which is why this struct is a friend.
struct FakeKernelCalls {
    static int Open(const char* path, int flags) { return gKernel->Open(path, flags); }
    static int Close(int fd) { return gKernel->Close(fd); }
    static int Ioctl(int fd, unsigned long request, void* arg) {
        return gKernel->Ioctl(fd, request, arg);
    }
    static int System(const char* command) { return gKernel->System(command); }
    // Aggregate initialization is positional, so the order here follows the order of SysCalls'
    // members.
    static constexpr SysCalls kCalls{Open, Close, Ioctl, System};
};

// Tests may replace responder to script the answers to command requests.
FakeKernel::FakeKernel() : responder(ModelController) {
    gKernel = this;
    OverrideSysCalls(&FakeKernelCalls::kCalls);
}

FakeKernel::~FakeKernel() {
    OverrideSysCalls(nullptr);
    gKernel = nullptr;
}

// Returns the existing controller for ioc, or appends a default one with that number, so the same
// ioc never gets two entries.
FakeController& FakeKernel::Controller(uint32_t ioc) {
    if (FakeController* found = Find(ioc)) return *found;
    controllers.push_back({});
    controllers.back().ioc = ioc;
    return controllers.back();
}

FakeController* FakeKernel::Find(uint32_t ioc) {
    for (FakeController& controller : controllers) {
        if (controller.ioc == ioc) return &controller;
    }
    return nullptr;
}

// rfind(prefix, 0) can only match at position 0, so this counts the lines that start with prefix;
// e.g. "ioctl MPTCOMMAND" counts every command request.
size_t FakeKernel::CountLog(const std::string& prefix) const {
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// The log line is written before the existence check, so failed opens are logged too; an access
// mode other than read-write or read-only, such as O_WRONLY, is logged as "?".
int FakeKernel::Open(const char* path, int flags) {
    const std::string name = path;
    const int mode = flags & O_ACCMODE;
    log.push_back("open " + name +
                  (mode == O_RDWR     ? " O_RDWR"
                   : mode == O_RDONLY ? " O_RDONLY"
                                      : " ?"));
    bool exists = nodes.count(name) > 0;
    if (name.rfind(kProcPrefix, 0) == 0) {
        // The number is compared as text with to_string, so "ioc01" does not match ioc 1.
        const std::string number = name.substr(std::strlen(kProcPrefix));
        for (const FakeController& controller : controllers) {
            if (std::to_string(controller.ioc) == number) exists = true;
        }
    }
    if (!exists) {
        errno = ENOENT;
        return -1;
    }
    // Descriptors start at 3 and only increase, so a closed one is never handed out again; the
    // stored path lets Ioctl check for a /dev node.
    open_[nextFd_] = name;
    return nextFd_++;
}

int FakeKernel::Close(int fd) {
    log.push_back("close");
    // erase returns 0 for a descriptor that was never opened or is already closed, so a double
    // close lands in errors with EBADF.
    if (open_.erase(fd) == 0) {
        errors.push_back("close of unknown descriptor " + std::to_string(fd));
        errno = EBADF;
        return -1;
    }
    return 0;
}

// Nothing is run: the command is only logged and reported as a success.
int FakeKernel::System(const char* command) {
    log.push_back(std::string("system ") + command);
    return 0;
}

int FakeKernel::Ioctl(int fd, unsigned long request, void* arg) {
    const auto device = open_.find(fd);
    // Only descriptors opened on a "/dev/" path take ioctls; a /proc entry or an unknown
    // descriptor is refused with EBADF.
    if (device == open_.end() || device->second.rfind("/dev/", 0) != 0) {
        errors.push_back("ioctl on a descriptor that is no control device");
        errno = EBADF;
        return -1;
    }
    // Only the 12 header bytes are read and recorded, and the controller number is their first
    // 32-bit word. They are recorded before the lookup, so requests that fail also appear in
    // infoRequests.
    if (request == kIocInfo) {
        ByteReader header(arg, 12);
        const uint32_t ioc = header.U32(0);
        log.push_back("ioctl MPTIOCINFO " + std::to_string(ioc));
        infoRequests.emplace_back(static_cast<uint8_t*>(arg), static_cast<uint8_t*>(arg) + 12);
        FakeController* controller = Find(ioc);
        if (!controller || controller->infoFails) {
            errno = ENODEV;
            return -1;
        }
        // The answer fills bytes 12 to 91 and leaves the 12 header bytes as the caller wrote them;
        // driverVersion is cut to its first 32 bytes at offset 48.
        ByteWriter w(arg, 92);
        w.U32(12, controller->adapterType);
        w.U32(16, 0);
        w.U32(20, controller->pciId);
        w.U32(24, controller->hwRev);
        w.U32(28, controller->subSystemDevice);
        w.U32(32, controller->subSystemVendor);
        w.U32(36, controller->numDevices);
        w.U32(40, controller->fwVersion);
        w.U32(44, controller->biosVersion);
        w.Copy(48, controller->driverVersion.data(),
               std::min<size_t>(32, controller->driverVersion.size()));
        w.U8(80, controller->busChangeEvent);
        w.U8(81, controller->hostId);
        w.U32(84, controller->pciInfo);
        w.U32(88, controller->adapterWord);
        return 0;
    }
    if (request == kHardReset) {
        ByteReader header(arg, 12);
        const uint32_t ioc = header.U32(0);
        log.push_back("ioctl MPTHARDRESET " + std::to_string(ioc));
        hardResets.emplace_back(static_cast<uint8_t*>(arg), static_cast<uint8_t*>(arg) + 12);
        FakeController* controller = Find(ioc);
        if (!controller) {
            errno = ENODEV;
            return -1;
        }
        // The result is handed back as the ioctl's return value, and errno is not set.
        return controller->hardResetResult;
    }
    // Any other request number is recorded in errors and fails with ENOTTY.
    if (request == kCommand32 || request == kCommand64) return Command(request, arg);
    errors.push_back("unknown ioctl request " + std::to_string(request));
    errno = ENOTTY;
    return -1;
}

// Offsets depend on the address width: the four addresses start at 16 and are 4 or 8 bytes apart,
// so for example the data-in address sits at 20 in the 32-bit layout and at 24 in the 64-bit one.
// Every field after them shifts by 16 bytes.
int FakeKernel::Command(unsigned long request, void* arg) {
    const bool wide = request == kCommand64;
    const size_t fixed = wide ? 72 : 56;
    ByteReader head(arg, fixed);
    auto pointer = [&](size_t offset) { return wide ? head.U64(offset) : head.U32(offset); };

    SentCommand sent;
    sent.requestNumber = request;
    sent.ioc = head.U32(0);
    sent.port = head.U32(4);
    sent.maxDataSize = head.U32(8);
    sent.timeout = head.U32(12);
    const uint64_t replyPtr = pointer(16);
    const uint64_t dataInPtr = pointer(wide ? 24 : 20);
    const uint64_t dataOutPtr = pointer(wide ? 32 : 24);
    const uint64_t sensePtr = pointer(wide ? 40 : 28);
    sent.maxReplyBytes = head.U32(wide ? 48 : 32);
    sent.dataInSize = head.U32(wide ? 52 : 36);
    sent.dataOutSize = head.U32(wide ? 56 : 40);
    sent.maxSenseBytes = head.U32(wide ? 60 : 44);
    // The length is given in 32-bit words: a value of 6 means a 24-byte message.
    const size_t messageLength = size_t{head.U32(wide ? 64 : 48)} * 4;
    sent.replyPtrSet = replyPtr != 0;
    sent.dataInPtrSet = dataInPtr != 0;
    sent.dataOutPtrSet = dataOutPtr != 0;
    sent.sensePtrSet = sensePtr != 0;
    // The message starts inside the fixed part: its first word is the structure's last.
    const uint8_t* message = static_cast<const uint8_t*>(arg) + (wide ? 68 : 52);
    // The copy starts 4 bytes before the end of the fixed part, so a longer message is read from
    // bytes the caller placed after the structure.
    sent.message.assign(message, message + messageLength);
    // The outgoing data is copied only when its address is set, so tests can inspect what the
    // program sent.
    if (dataOutPtr) sent.dataOut.assign(At(dataOutPtr), At(dataOutPtr) + sent.dataOutSize);
    log.push_back("ioctl MPTCOMMAND " + std::to_string(sent.ioc));
    // The command is recorded before the controller lookup, so commands addressed to an unknown
    // ioc still appear in commands.
    commands.push_back(sent);

    FakeController* controller = Find(sent.ioc);
    if (!controller) {
        errno = ENODEV;
        return -1;
    }
    std::vector<uint8_t> reply;
    std::vector<uint8_t> dataIn;
    // Each copy back is capped by the caller's limit: an 80-byte facts reply with maxReplyBytes 64
    // writes 64 bytes. Nothing is written through an address of zero, and the responder's result
    // becomes the ioctl result even though the reply has been written.
    const int result = responder(*controller, sent, reply, dataIn);
    const size_t replyBytes = std::min<size_t>(reply.size(), sent.maxReplyBytes);
    if (replyPtr && replyBytes) std::memcpy(At(replyPtr), reply.data(), replyBytes);
    const size_t dataInBytes = std::min<size_t>(dataIn.size(), sent.dataInSize);
    if (dataInPtr && dataInBytes) std::memcpy(At(dataInPtr), dataIn.data(), dataInBytes);
    return result;
}

// The function code is read from message byte 3; unless a case below changes it, the reply is 20
// bytes long.
int ModelController(FakeController& controller, const SentCommand& command,
                    std::vector<uint8_t>& reply, std::vector<uint8_t>& dataIn) {
    ByteReader request(command.message.data(), command.message.size());
    const uint8_t function = request.U8(3);
    size_t replyLength = 20;
    uint16_t iocStatus = 0;
    switch (function) {
        case 0x03:  // IOC facts
            replyLength = 80;
            break;
        // The configuration request carries the action in byte 0, the page number in byte 22 and
        // the page type in byte 23. The extended type in byte 6 is used only when the page type is
        // 0x0F. An unknown page gets status 0x22 and a reply with only the common fields.
        case 0x04: {  // configuration
            replyLength = 24;
            const uint8_t action = request.U8(0);
            const uint8_t pageType = request.U8(23);
            const uint8_t pageNumber = request.U8(22);
            const uint8_t extType = pageType == 0x0F ? request.U8(6) : 0;
            const auto page = controller.pages.find({pageType, pageNumber, extType});
            if (page == controller.pages.end()) {
                iocStatus = 0x22;
                break;
            }
            // The table is indexed by action 0 to 6: actions 1 and 2 use current, 3 and 5 use
            // defaults, 4 and 6 use nvram. Action 0 has a null entry and is routed to current
            // below; it neither reads nor writes.
            std::vector<uint8_t>* copies[] = {nullptr,
                                              &page->second.current,
                                              &page->second.current,
                                              &page->second.defaults,
                                              &page->second.nvram,
                                              &page->second.defaults,
                                              &page->second.nvram};
            if (action > 6) {
                iocStatus = 0x20;
                break;
            }
            // Reads (1, 5, 6) hand the chosen copy back as data-in. Writes (2, 3, 4) replace that
            // copy with the data-out bytes.
            std::vector<uint8_t>& copy = action ? *copies[action] : page->second.current;
            const bool reads = action == 1 || action == 5 || action == 6;
            const bool writes = action == 2 || action == 3 || action == 4;
            if (reads) dataIn = copy;
            if (writes) copy = command.dataOut;
            // The length is always taken from current, even when defaults or nvram was read; e.g.
            // a 40-byte current page gives 10 words. For type 0x0F it goes into the 16-bit field
            // at 4 and byte 21 is zero; otherwise it goes into byte 21 as 8 bits.
            const size_t words = page->second.current.size() / 4;
            reply.assign(replyLength, 0);
            ByteWriter w(reply.data(), reply.size());
            if (pageType == 0x0F) w.U16(4, static_cast<uint16_t>(words));
            w.U8(20, page->second.version);
            w.U8(21, pageType == 0x0F ? 0 : static_cast<uint8_t>(words));
            w.U8(22, pageNumber);
            w.U8(23, pageType);
            break;
        }
        case 0x09:  // firmware download
            // The downloaded image is kept so tests can compare it; the reply stays the default 20
            // bytes.
            controller.downloadedImage = command.dataOut;
            break;
        case 0x12: {  // firmware upload
            replyLength = 24;
            // The image is returned as data-in, and its byte count goes into the reply at offset
            // 20.
            dataIn = controller.uploadImage;
            reply.assign(replyLength, 0);
            ByteWriter(reply.data(), reply.size())
                .U32(20, static_cast<uint32_t>(controller.uploadImage.size()));
            break;
        }
        default:
            break;
    }
    // The resize trims or zero-pads each case's reply to replyLength before the common fields are
    // written.
    reply.resize(replyLength);
    ByteWriter w(reply.data(), reply.size());
    w.U8(3, function);
    // The facts reply also carries msgVersion at offset 0 and fwVersion at offset 56.
    if (function == 0x03) {
        w.U16(0, controller.msgVersion);
        w.U32(56, controller.fwVersion);
    }
    // A nonzero replyIocStatus on the controller overrides the status the model chose, which lets
    // tests inject failures on any request.
    w.U16(14, controller.replyIocStatus ? controller.replyIocStatus : iocStatus);
    w.U32(16, controller.replyIocLogInfo);
    return controller.commandResult;
}

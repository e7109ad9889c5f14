#include "flash/emulator/faults.h"

#include "flash/emulator/config_pages.h"
#include "flash/emulator/flash_regions.h"

namespace emu {

int InjectedIoctlError(const Faults& faults, IoctlKind kind, std::optional<uint8_t> function) {
    for (const IoctlFailure& failure : faults.failingIoctls) {
        if (failure.kind == kind && (!failure.function || failure.function == function)) {
            return failure.error;
        }
    }
    return 0;
}

const ReplyStatusFault* InjectedReplyStatus(const Faults& faults, ByteReader request) {
    uint8_t function = request.U8(3);
    PageKey page = RequestedPage(request);
    for (const ReplyStatusFault& fault : faults.replyStatuses) {
        if (fault.function != function) continue;
        if (fault.action && *fault.action != RequestedAction(request)) continue;
        if (fault.pageType && *fault.pageType != page.type) continue;
        if (fault.pageNumber && *fault.pageNumber != page.number) continue;
        if (fault.extPageType && *fault.extPageType != page.extType) continue;
        return &fault;
    }
    return nullptr;
}

bool FirmwareFaultsAtBoot(Controller& controller) {
    const uint32_t running = RunningFirmware(controller).fwVersion;
    for (const FirmwareFault& fault : controller.description.faults.firmwareFaults) {
        if (fault.effect == FirmwareFaultEffect::kFault && fault.fwVersion == running) return true;
    }
    return false;
}

bool LoseLinks(Controller& controller, std::vector<uint8_t>* rates) {
    const std::vector<FirmwareFault>& faults = controller.description.faults.firmwareFaults;
    if (faults.empty()) return false;
    const uint32_t running = RunningFirmware(controller).fwVersion;
    bool lost = false;
    for (const FirmwareFault& fault : faults) {
        if (fault.effect != FirmwareFaultEffect::kLinkLost || fault.fwVersion != running) continue;
        for (size_t phy = 0; phy < rates->size(); ++phy) {
            if (!fault.phy || *fault.phy == phy) (*rates)[phy] = 0;
        }
        lost = true;
    }
    return lost;
}

}  // namespace emu

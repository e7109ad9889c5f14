#include "flash/capture/capture.h"

#include <fcntl.h>

#include "flash/capture/capture_steps.h"
#include "flash/pal/linux/scoped_fd.h"
#include "flash/pal/linux/sys_calls.h"
#include "flash/pal/pal.h"
#include "flash/pal/pal_context.h"

namespace {

emu::DriverModule DriverOfThisMachine() {
    const ScopedFd node(ActiveSysCalls().open("/dev/mptctl_sas", O_RDWR));
    return node.ok() ? emu::DriverModule::kMptctlSas : emu::DriverModule::kMptctl;
}

}  // namespace

CapturedMachine CaptureMachine() {
    CapturedMachine machine;
    uint32_t count = 0;
    if (PalCreate() != PAL_OK || PalOpen(kPalAccessMaskSas, &count) != PAL_OK) {
        machine.lab.machine.driver = emu::DriverModule::kNone;
        machine.notes.push_back("no control driver answers: the lab is a machine without one");
        return machine;
    }
    machine.lab.machine.driver = DriverOfThisMachine();
    for (const PalAdapter& adapter : PalCurrentContext()->adapters) {
        emu::Controller controller;
        controller.iocNumber = adapter.iocNumber;
        CaptureIdentity(adapter, &controller.description, &machine.notes);
        CaptureFacts(adapter, &controller.description, &machine.notes);
        CapturePages(adapter, &controller, &machine.notes);
        CaptureRegions(adapter, &controller, &machine.regions[adapter.iocNumber], &machine.notes);
        machine.lab.controllers.emplace(adapter.iocNumber, std::move(controller));
    }
    if (machine.lab.controllers.empty()) machine.notes.push_back("the driver shows no controller");
    return machine;
}

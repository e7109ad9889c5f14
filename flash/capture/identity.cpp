// What MPTIOCINFO and IOC facts say of a controller, as its lab description holds it.

#include <cstring>

#include "flash/capture/capture_steps.h"
#include "flash/facts/mpt_ioctl.h"
#include "flash/pal/linux/ioc_info.h"
#include "flash/pal/mpi.h"
#include "flash/pal/mpi_replies.h"
#include "flash/pal/pal.h"

void CaptureIdentity(const PalAdapter& adapter, emu::ControllerDescription* d,
                     CaptureNotes* notes) {
    MptIocInfo info;
    if (PalRequestIocInfo(adapter.iocNumber, &info) != PAL_OK) {
        notes->push_back(ControllerNote(
            adapter, "the adapter information cannot be read; the lab keeps the defaults"));
        return;
    }
    const MptPciLocation location = DecodeMptPciLocation(info.pciInfo);
    d->pciDeviceId = info.pciId;
    d->pciRevision = info.hwRev & 0xFF;
    d->subsystemVendorId = info.subSystemVendor & 0xFFFF;
    d->subsystemDeviceId = info.subSystemDevice & 0xFFFF;
    d->pciDevice = location.device;
    d->pciFunction = location.function;
    d->pciBus = location.bus;
    d->adapterType = info.adapterType;
    d->port = info.port;
    d->numDevices = info.numDevices;
    d->hostId = info.hostId;
    d->biosVersion = info.biosVersion;
    d->busChangeEvent = info.busChangeEvent;
    d->adapterWord = info.adapterWord;
    d->driverVersion.assign(info.driverVersion,
                            strnlen(info.driverVersion, sizeof info.driverVersion));
    d->fwVersion = info.fwVersion;
}

void CaptureFacts(const PalAdapter& adapter, emu::ControllerDescription* d, CaptureNotes* notes) {
    uint8_t reply[kIocFactsReplyLength] = {};
    uint32_t size = sizeof reply;
    PalReplyStatus status{};
    if (PalIocFacts(adapter.handle, reply, &size, &status) != PAL_OK) {
        notes->push_back(
            ControllerNote(adapter, "IOC facts cannot be read; the lab keeps the defaults"));
        return;
    }
    const IocFactsSummary facts = DecodeIocFactsReply({reply, size});
    d->msgVersion = facts.msgVersion;
    d->iocExceptions = facts.iocExceptions;
    d->productId = facts.productId;
    d->numberOfPorts = facts.numberOfPorts;
    d->fwVersion = facts.fwVersion;
}

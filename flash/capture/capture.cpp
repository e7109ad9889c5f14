#include "flash/capture/capture.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "common/bytes.h"
#include "flash/lab/error_names.h"
#include "flash/lab/lab_description.h"
#include "flash/lab/lab_directory.h"
#include "flash/lab/lab_files.h"
#include "flash/lab/link_rates.h"
#include "flash/lab/page_files.h"
#include "flash/lab/region_files.h"
#include "flash/pal/linux/ioc_info.h"
#include "flash/pal/linux/scoped_fd.h"
#include "flash/pal/linux/sys_calls.h"
#include "flash/pal/mpi.h"
#include "flash/pal/pal.h"
#include "flash/pal/pal_context.h"

namespace {

using emu::Controller;
using emu::PageCopy;
using emu::PageKey;

// The page types probed, each with the page numbers tried at page address 0.
constexpr uint8_t kLastStandardPageType = 0x0E;
constexpr uint8_t kStandardPageNumbers = 16;
constexpr uint8_t kFirstExtPageType = 0x10;
constexpr uint8_t kLastExtPageType = 0x1F;
constexpr uint8_t kExtPageNumbers = 8;

struct CopyMode {
    PageCopy copy;
    uint32_t mode;
};
constexpr CopyMode kCopyModes[] = {{PageCopy::kCurrent, kPalConfigCurrent},
                                   {PageCopy::kNvram, kPalConfigNvram},
                                   {PageCopy::kDefault, kPalConfigDefault}};

// Larger regions than the emulator holds are not uploaded.
constexpr uint32_t kMaxRegionBytes = 0x4000000;

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

std::string PageName(PageKey key) {
    if (key.type == MPI_CONFIG_PAGETYPE_EXTENDED)
        return "page " + Hex(key.type, 2) + "/" + Hex(key.extType, 2) + "/" +
               std::to_string(key.number);
    return "page " + Hex(key.type, 2) + "/" + std::to_string(key.number);
}

std::string PalStatusText(uint32_t status, int error) {
    if (status == 0xFFFFFFFF)
        return "the driver call failed with " + std::string(emu::ErrorName(error));
    if (status >= PAL_ERR_CONFIG_INVALID_ACTION && status <= PAL_ERR_CONFIG_INVALID_PAGE)
        return "IOCStatus " + Hex(status - PAL_ERR_CONFIG_INVALID_ACTION + 0x20, 4);
    return "PAL status " + Hex(status, 2);
}

emu::DriverModule DriverOfThisMachine() {
    const ScopedFd node(ActiveSysCalls().open("/dev/mptctl_sas", O_RDWR));
    return node.ok() ? emu::DriverModule::kMptctlSas : emu::DriverModule::kMptctl;
}

void CaptureIdentity(uint32_t iocNumber, emu::ControllerDescription* d,
                     std::vector<std::string>* notes) {
    MptIocInfo info;
    if (PalRequestIocInfo(iocNumber, &info) != PAL_OK) {
        notes->push_back("ioc" + std::to_string(iocNumber) +
                         ": the adapter information cannot be read; the lab keeps the defaults");
        return;
    }
    d->pciDeviceId = info.pciId;
    d->pciRevision = info.hwRev & 0xFF;
    d->subsystemVendorId = info.subSystemVendor & 0xFFFF;
    d->subsystemDeviceId = info.subSystemDevice & 0xFFFF;
    d->pciDevice = info.pciInfo & 0x1F;
    d->pciFunction = (info.pciInfo >> 5) & 0x7;
    d->pciBus = (info.pciInfo >> 8) & 0xFFFFFF;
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

void CaptureFacts(const PalAdapter& adapter, emu::ControllerDescription* d,
                  std::vector<std::string>* notes) {
    uint8_t reply[kIocFactsReplyLength] = {};
    uint32_t size = sizeof reply;
    PalReplyStatus status{};
    if (PalIocFacts(adapter.handle, reply, &size, &status) != PAL_OK) {
        notes->push_back("ioc" + std::to_string(adapter.iocNumber) +
                         ": IOC facts cannot be read; the lab keeps the defaults");
        return;
    }
    ByteReader r(reply, size);
    d->msgVersion = r.U16(kIocFactsMsgVersionOffset);
    d->iocExceptions = r.U16(kIocFactsIocExceptionsOffset);
    d->productId = r.U16(kIocFactsProductIdOffset);
    d->numberOfPorts = r.U8(kIocFactsNumberOfPortsOffset);
    d->fwVersion = r.U32(kIocFactsFwVersionOffset);
}

// Every copy of the page that reads back; the page is left out when its header cannot be read.
void CapturePage(const PalAdapter& adapter, PageKey key, Controller* controller,
                 std::vector<std::string>* notes) {
    uint32_t length = 0;
    if (PalConfigRead(adapter.handle, 0, key.type, key.number, key.extType, kPalConfigLengthOnly,
                      nullptr, &length) != PAL_OK ||
        length == 0) {
        return;
    }
    emu::Page page;
    std::string unread;
    for (const CopyMode& copy : kCopyModes) {
        std::vector<uint8_t> bytes(length);
        uint32_t size = length;
        errno = 0;
        uint32_t status = PalConfigRead(adapter.handle, 0, key.type, key.number, key.extType,
                                        copy.mode, bytes.data(), &size);
        if (status == PAL_OK) {
            page[copy.copy] = std::move(bytes);
        } else {
            unread += " " + std::string(emu::PageCopyText(copy.copy)) + " (" +
                      PalStatusText(status, errno) + ")";
        }
    }
    bool any = page[PageCopy::kCurrent] || page[PageCopy::kNvram] || page[PageCopy::kDefault];
    if (!unread.empty()) {
        notes->push_back("ioc" + std::to_string(adapter.iocNumber) + ": " + PageName(key) +
                         (any ? ", copies not read:" : ", nothing read:") + unread);
    }
    if (any) controller->pages.emplace(key, std::move(page));
}

void CapturePages(const PalAdapter& adapter, Controller* controller,
                  std::vector<std::string>* notes) {
    for (uint8_t type = 0; type <= kLastStandardPageType; ++type) {
        for (uint8_t number = 0; number < kStandardPageNumbers; ++number)
            CapturePage(adapter, {type, 0, number}, controller, notes);
    }
    for (uint8_t ext = kFirstExtPageType; ext <= kLastExtPageType; ++ext) {
        for (uint8_t number = 0; number < kExtPageNumbers; ++number)
            CapturePage(adapter, {MPI_CONFIG_PAGETYPE_EXTENDED, ext, number}, controller, notes);
    }
}

struct Upload {
    uint32_t status = PAL_OK;
    int error = 0;
    uint16_t iocStatus = 0;
    uint32_t actualSize = 0;
};

Upload UploadRegion(const PalAdapter& adapter, uint8_t imageType, void* buffer, uint32_t size) {
    uint8_t reply[kFirmwareUploadReplyLength] = {};
    uint32_t replySize = sizeof reply;
    PalReplyStatus replyStatus{};
    Upload upload;
    errno = 0;
    upload.status = PalFirmwareUpload(adapter.handle, buffer, size, 0, imageType, reply, &replySize,
                                      &replyStatus);
    upload.error = errno;
    if (upload.status == PAL_OK) {
        upload.iocStatus = static_cast<uint16_t>(replyStatus.iocStatus);
        upload.actualSize = ByteReader(reply, replySize).U32(kFirmwareUploadActualImageSizeOffset);
    }
    return upload;
}

// The regions by a size query and one whole upload each; the whole flash only for its size.
void CaptureRegions(const PalAdapter& adapter, Controller* controller, emu::RegionContents* regions,
                    std::vector<std::string>* notes) {
    const std::string ioc = "ioc" + std::to_string(adapter.iocNumber);
    std::optional<int> failedCall;
    auto note = [&](uint8_t type, const Upload& upload, const char* what) {
        std::string why = upload.status == PAL_OK ? "IOCStatus " + Hex(upload.iocStatus, 4)
                                                  : PalStatusText(upload.status, upload.error);
        notes->push_back(ioc + ": image type " + std::to_string(type) + " " + what + ": " + why);
        if (upload.status == 0xFFFFFFFF && !failedCall) failedCall = upload.error;
    };
    uint8_t types[std::size(emu::kRegionFiles) + 1];
    size_t count = 0;
    for (const emu::RegionFile& region : emu::kRegionFiles) types[count++] = region.imageType;
    types[count++] = MPI_FW_UPLOAD_ITYPE_COMPLETE;
    for (size_t i = 0; i < count; ++i) {
        uint8_t type = types[i];
        Upload query = UploadRegion(adapter, type, nullptr, 0);
        if (query.status != PAL_OK || query.iocStatus != 0) {
            note(type, query, "cannot be sized");
            if (type == MPI_FW_UPLOAD_ITYPE_COMPLETE) {
                notes->push_back(ioc + ": flash_size is the lab's default, " +
                                 Hex(controller->description.flashSize, 6));
            }
            continue;
        }
        if (type == MPI_FW_UPLOAD_ITYPE_COMPLETE) {
            if (query.actualSize) controller->description.flashSize = query.actualSize;
            continue;
        }
        if (query.actualSize == 0) continue;
        if (query.actualSize > kMaxRegionBytes) {
            notes->push_back(ioc + ": image type " + std::to_string(type) + " is " +
                             Hex(query.actualSize, 8) + " bytes, more than a lab holds");
            continue;
        }
        std::string bytes(query.actualSize, '\0');
        Upload whole = UploadRegion(adapter, type, bytes.data(), query.actualSize);
        if (whole.status != PAL_OK || whole.iocStatus != 0) {
            note(type, whole, "cannot be uploaded");
            continue;
        }
        (*regions)[type] = std::move(bytes);
    }
    if (failedCall) {
        int error = emu::ErrorByName(emu::ErrorName(*failedCall)) ? *failedCall : EIO;
        controller->description.faults.failingIoctls.push_back(
            {emu::IoctlKind::kCommand, error, MPI_FUNCTION_FW_UPLOAD});
        notes->push_back(ioc + ": the lab makes every firmware upload fail with " +
                         std::string(emu::ErrorName(error)) + " (fail_ioctl)");
    }
}

void CaptureLinkRates(Controller* controller) {
    auto page = controller->pages.find(emu::kSasIoUnitPage0);
    if (page == controller->pages.end() || !page->second[PageCopy::kCurrent]) return;
    controller->description.phyLinkRates = emu::LinkRatesOfPage(*page->second[PageCopy::kCurrent]);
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
        Controller controller;
        controller.iocNumber = adapter.iocNumber;
        CaptureIdentity(adapter.iocNumber, &controller.description, &machine.notes);
        CaptureFacts(adapter, &controller.description, &machine.notes);
        CapturePages(adapter, &controller, &machine.notes);
        CaptureLinkRates(&controller);
        CaptureRegions(adapter, &controller, &machine.regions[adapter.iocNumber], &machine.notes);
        machine.lab.controllers.emplace(adapter.iocNumber, std::move(controller));
    }
    if (machine.lab.controllers.empty()) machine.notes.push_back("the driver shows no controller");
    return machine;
}

bool WriteCapturedLab(const std::filesystem::path& dir, const CapturedMachine& machine) {
    constexpr auto kSync = emu::LabDirectory::Flush::kFileAndDirectory;
    const emu::LabDirectory lab(dir, emu::LabDirectory::Link::kRefuse, true);
    bool written =
        lab.Write("machine.conf", emu::FormatMachineDescription(machine.lab.machine), kSync);
    for (const auto& [ioc, controller] : machine.lab.controllers) {
        auto regions = machine.regions.find(ioc);
        written = written &&
                  emu::WriteControllerFiles(
                      lab, controller,
                      regions == machine.regions.end() ? emu::RegionContents{} : regions->second,
                      "Captured by tessel-capture from the running machine (LAB.md)");
    }
    std::string notes =
        "# What tessel-capture could not read, and what the lab makes the emulator do instead.\n";
    for (const std::string& line : machine.notes) notes += line + "\n";
    if (machine.notes.empty()) notes += "Everything was read.\n";
    return written && lab.Write(kCaptureNotesFile, notes, kSync);
}

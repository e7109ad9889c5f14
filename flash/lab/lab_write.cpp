#include "flash/lab/lab_write.h"

#include <cstdio>
#include <system_error>

#include "flash/lab/error_names.h"
#include "flash/lab/lab_description.h"
#include "flash/lab/lab_files.h"
#include "flash/lab/page_files.h"
#include "flash/lab/region_files.h"

namespace emu {
namespace {

std::string Hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string_view IoctlKindText(IoctlKind kind) {
    switch (kind) {
        case IoctlKind::kIocInfo:
            return "iocinfo";
        case IoctlKind::kHardReset:
            return "hardreset";
        case IoctlKind::kCommand:
            break;
    }
    return "command";
}

std::string ReplyStatusText(const ReplyStatusFault& fault) {
    std::string text = "function=" + Hex(fault.function, 2) + " status=" + Hex(fault.iocStatus, 4);
    if (fault.iocLogInfo) text += " loginfo=" + Hex(fault.iocLogInfo, 8);
    if (fault.pageType) text += " page_type=" + Hex(*fault.pageType, 2);
    if (fault.pageNumber) text += " page_number=" + std::to_string(*fault.pageNumber);
    if (fault.extPageType) text += " ext_page_type=" + Hex(*fault.extPageType, 2);
    if (fault.action) text += " action=" + std::to_string(*fault.action);
    return text;
}

}  // namespace

std::string FormatControllerDescription(const ControllerDescription& d, std::string_view heading) {
    std::string text;
    text.append("# ").append(heading).append("\n");
    auto line = [&](std::string_view key, const std::string& value) {
        text.append(key).append(" = ").append(value).append("\n");
    };
    line("pci_device_id", Hex(d.pciDeviceId, 4));
    line("pci_revision", Hex(d.pciRevision, 2));
    line("subsystem_vendor_id", Hex(d.subsystemVendorId, 4));
    line("subsystem_device_id", Hex(d.subsystemDeviceId, 4));
    line("pci_bus", Hex(d.pciBus, 2));
    line("pci_device", std::to_string(d.pciDevice));
    line("pci_function", std::to_string(d.pciFunction));
    line("adapter_type", Hex(d.adapterType, 8));
    line("port", std::to_string(d.port));
    line("num_devices", std::to_string(d.numDevices));
    line("host_id", std::to_string(d.hostId));
    line("bios_version", Hex(d.biosVersion, 8));
    line("bus_change_event", std::to_string(d.busChangeEvent));
    line("adapter_word", Hex(d.adapterWord, 8));
    line("driver_version", "\"" + d.driverVersion + "\"");
    line("msg_version", Hex(d.msgVersion, 4));
    line("product_id", Hex(d.productId, 4));
    line("fw_version", Hex(d.fwVersion, 8));
    line("number_of_ports", std::to_string(d.numberOfPorts));
    line("ioc_exceptions", Hex(d.iocExceptions, 4));
    line("flash_size", Hex(d.flashSize, 6));
    if (!d.phyLinkRates.empty()) {
        std::string rates;
        for (uint8_t rate : d.phyLinkRates)
            rates += (rates.empty() ? "" : " ") + std::to_string(rate);
        line("phy_link_rates", rates);
    }
    line("ioc_state", std::string(IocStateText(d.iocState)));
    line("pending_firmware", std::string(YesNo(d.pendingFirmware)));
    for (const IoctlFailure& failure : d.faults.failingIoctls) {
        std::string value =
            std::string(IoctlKindText(failure.kind)) + " " + std::string(ErrorName(failure.error));
        if (failure.function) value += " function=" + Hex(*failure.function, 2);
        line("fail_ioctl", value);
    }
    for (const ReplyStatusFault& fault : d.faults.replyStatuses) {
        line("reply_status", ReplyStatusText(fault));
    }
    if (d.faults.downloadWritesNothing) line("download_writes_nothing", "yes");
    if (d.faults.uploadCorrupt) line("upload_corrupt", "yes");
    if (d.faults.failReset) line("fail_reset", "yes");
    for (const FirmwareFault& fault : d.faults.firmwareFaults) {
        std::string value = Hex(fault.fwVersion, 8);
        if (fault.effect == FirmwareFaultEffect::kFault) {
            value += " fault";
        } else {
            value += " link_lost";
            if (fault.phy) value += " phy=" + std::to_string(*fault.phy);
        }
        line("firmware_fault", value);
    }
    return text;
}

bool WriteLabFile(const std::filesystem::path& path, std::string_view contents) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    return !error && WriteFileAtomically(path, contents);
}

bool WriteControllerFiles(const std::filesystem::path& root, const Controller& controller,
                          const RegionContents& regions, std::string_view heading) {
    Controller placed = controller;
    placed.dir = root / ("ioc" + std::to_string(controller.iocNumber));
    bool written = WriteLabFile(placed.dir / "controller.conf",
                                FormatControllerDescription(controller.description, heading));
    for (const auto& [key, page] : controller.pages) {
        for (size_t copy = 0; copy < kPageCopies; ++copy) {
            if (page.copies[copy]) {
                written = written && SavePageCopy(placed, key, static_cast<PageCopy>(copy),
                                                  *page.copies[copy]);
            }
        }
    }
    for (const auto& [imageType, bytes] : regions) {
        const char* name = RegionFileName(imageType);
        written = written && name && WriteLabFile(placed.dir / name, bytes);
    }
    return written;
}

}  // namespace emu

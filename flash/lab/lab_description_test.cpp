// The description files are read and written by one table of keys: whatever a description holds
// comes back from the text it is written as.
#include "flash/lab/lab_description.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace emu {
namespace {

TEST(LabDescription, EveryKeyReadsBackAsItWasWritten) {
    ControllerDescription d;
    d.pciDeviceId = 0x0054;
    d.pciRevision = 0x01;
    d.subsystemVendorId = 0x103C;
    d.subsystemDeviceId = 0x3229;
    d.pciBus = 0x1A5;
    d.pciDevice = 0x1E;
    d.pciFunction = 6;
    d.adapterType = 0x11223344;
    d.port = 3;
    d.numDevices = 12;
    d.hostId = 0x7E;
    d.biosVersion = 0x06100200;
    d.busChangeEvent = 1;
    d.adapterWord = 0xCAFEF00D;
    d.driverVersion = "3.04 \"x\" \\ #2";
    d.msgVersion = 0x0102;
    d.productId = 0x2402;
    d.fwVersion = 0x011D0203;
    d.numberOfPorts = 4;
    d.iocExceptions = 0x0011;
    d.flashSize = 0x100000;
    d.phyLinkRates = {9, 8, 0, 1};
    d.iocState = IocState::kFault;
    d.pendingFirmware = true;
    d.faults.failingIoctls = {{IoctlKind::kCommand, ETIME, 0x12}, {IoctlKind::kHardReset, EIO, {}}};
    d.faults.replyStatuses = {{0x04, 6, 0x09, 5, {}, 0x0022, 0x31000000}};
    d.faults.downloadWritesNothing = true;
    d.faults.uploadCorrupt = true;
    d.faults.failReset = true;

    const std::string text = FormatControllerDescription(d, "every key");
    ControllerDescription read;
    TextProblem problem;
    ASSERT_TRUE(ParseControllerDescription(text, &read, &problem))
        << problem.line << ": " << problem.message << "\n"
        << text;
    EXPECT_EQ(text, FormatControllerDescription(read, "every key"));
    EXPECT_EQ(d.driverVersion, read.driverVersion);
    EXPECT_EQ(d.phyLinkRates, read.phyLinkRates);
    EXPECT_EQ(2u, read.faults.failingIoctls.size());
    EXPECT_TRUE(read.faults.failReset);

    // Left out: the faults that are off and the link rates nobody gave.
    const std::string defaults = FormatControllerDescription(ControllerDescription{}, "defaults");
    for (const char* key : {"phy_link_rates", "fail_ioctl", "reply_status",
                            "download_writes_nothing", "upload_corrupt", "fail_reset"}) {
        EXPECT_EQ(std::string::npos, defaults.find(key)) << key;
    }
}

TEST(LabDescription, TheMachineReadsBackAsItWasWritten) {
    Machine machine;
    machine.driver = DriverModule::kMptctl;
    machine.driverLoaded = false;
    machine.driverNode = false;
    machine.mptctlNodeMade = true;
    machine.failModuleLoad = true;
    const std::string text = FormatMachineDescription(machine);
    Machine read;
    TextProblem problem;
    ASSERT_TRUE(ParseMachineDescription(text, &read, &problem)) << problem.message;
    EXPECT_EQ(text, FormatMachineDescription(read));
    EXPECT_FALSE(read.driverLoaded);
}

}  // namespace
}  // namespace emu

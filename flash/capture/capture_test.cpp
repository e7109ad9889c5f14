#include "flash/capture/capture.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "flash/emulator/default_lab.h"
#include "flash/emulator/emulator_test_support.h"
#include "flash/lab/lab_description.h"
#include "flash/lab/lab_load.h"
#include "flash/lab/lab_write.h"
#include "flash/lab/region_files.h"
#include "testing/process_runner.h"

namespace {

using emu_test::ScopedEnv;
using emu_test::TempLab;

// The calls a capture may make: opens and closes, adapter information, IOC facts, page headers and
// page reads, uploads. No write, download, reset, erase, SAS IO unit control or shell command.
const std::regex kReadOnlyCall(
    "(open|close) .*|ioctl MPTIOCINFO ioc[0-9]+ -> .*|"
    "ioctl MPTCOMMAND ioc[0-9]+ function 0x(03|04 action [0156] page|12 type) .*");

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A machine in `source` and the lab a capture makes of it in `captured`.
class Capture : public testing::Test {
  protected:
    // The machine captured, with a trace of every call.
    CapturedMachine CaptureSource(std::string* trace = nullptr) {
        const std::filesystem::path traceFile = lab.scratch() / "trace";
        ScopedEnv labEnv("TESSEL_LAB", source.c_str());
        ScopedEnv traceEnv("TESSEL_EMU_TRACE", traceFile.c_str());
        lab.Reload();
        CapturedMachine machine = CaptureMachine();
        EXPECT_TRUE(WriteCapturedLab(captured, machine));
        if (trace) *trace = lab.Read("../scratch/trace");
        lab.Reload();
        return machine;
    }

    TempLab lab;
    const std::filesystem::path source = lab.scratch() / "machine";
    const std::filesystem::path captured = lab.scratch() / "captured";
};

std::string Description(const emu::Controller& controller) {
    return emu::FormatControllerDescription(controller.description, "");
}

TEST_F(Capture, TheDefaultLabComesBackWholeFromReadRequestsOnly) {
    ASSERT_TRUE(emu::CreateDefaultLab(source));
    std::string trace;
    CapturedMachine machine = CaptureSource(&trace);

    std::vector<std::string> calls = Lines(trace);
    ASSERT_GT(calls.size(), 100u);
    for (const std::string& call : calls)
        EXPECT_TRUE(std::regex_match(call, kReadOnlyCall)) << call;
    EXPECT_NE(trace.find("function 0x04 action 6 page 0x09/5"), std::string::npos);
    EXPECT_NE(trace.find("function 0x12 type 11 offset 0x0 size 0x800"), std::string::npos);

    EXPECT_TRUE(machine.notes.empty()) << machine.notes.front();
    const emu::Lab original = emu::LoadLabWithPages(source);
    const emu::Lab copy = emu::LoadLabWithPages(captured);
    EXPECT_EQ(emu::FormatMachineDescription(original.machine),
              emu::FormatMachineDescription(copy.machine));
    ASSERT_EQ(original.controllers.size(), copy.controllers.size());
    for (const auto& [ioc, controller] : original.controllers) {
        SCOPED_TRACE("ioc" + std::to_string(ioc));
        ASSERT_TRUE(copy.controllers.contains(ioc));
        const emu::Controller& twin = copy.controllers.at(ioc);
        EXPECT_EQ(Description(controller), Description(twin));
        ASSERT_EQ(controller.pages.size(), twin.pages.size());
        for (const auto& [key, page] : controller.pages) {
            ASSERT_TRUE(twin.pages.contains(key));
            EXPECT_EQ(page.copies, twin.pages.at(key).copies);
        }
        for (const emu::RegionFile& region : emu::kRegionFiles) {
            EXPECT_EQ(
                lab.Exists("../scratch/machine/ioc" + std::to_string(ioc) + "/" + region.fileName),
                lab.Exists("../scratch/captured/ioc" + std::to_string(ioc) + "/" +
                           region.fileName));
            if (!lab.Exists("../scratch/machine/ioc" + std::to_string(ioc) + "/" + region.fileName))
                continue;
            EXPECT_EQ(
                lab.Read("../scratch/machine/ioc" + std::to_string(ioc) + "/" + region.fileName),
                lab.Read("../scratch/captured/ioc" + std::to_string(ioc) + "/" + region.fileName))
                << region.fileName;
        }
    }
}

// The replica answers tessel as the original does.
TEST_F(Capture, TesselSeesTheReplicaAsTheOriginal) {
    ASSERT_TRUE(emu::CreateDefaultLab(source));
    CaptureSource();
    const std::vector<std::vector<std::string>> commands = {
        {"-listall"},         {"-list"},
        {"-c", "2", "-list"}, {"-o", "-listsasadd"},
        {"-o", "-testlsall"}, {"-c", "3", "-o", "-testls", "3", "2"},
        {"-o", "-detectfw"},  {"-o", "-detectbsd"},
    };
    for (const std::vector<std::string>& arguments : commands) {
        SCOPED_TRACE(arguments.back());
        ProcessResult results[2];
        const std::filesystem::path labs[2] = {source, captured};
        for (int i = 0; i < 2; ++i) {
            ProcessRequest request;
            request.program = TESSEL_EMU_PATH;
            request.arguments = arguments;
            request.environment = {{"TESSEL_LAB", labs[i].string()}};
            results[i] = RunProcess(request);
        }
        EXPECT_EQ(results[0].out, results[1].out);
        EXPECT_EQ(results[0].err, results[1].err);
        EXPECT_EQ(results[0].exitStatus, results[1].exitStatus);
    }
}

// An upload the driver times out on becomes a fault of the lab, and a note.
TEST_F(Capture, AnUploadThatFailsBecomesTheLabsFault) {
    lab.Write("../scratch/machine/ioc4/controller.conf",
              "pci_device_id = 0x0054\nfail_ioctl = command ETIME function=0x12\n");
    lab.Write("../scratch/machine/ioc4/pages/09-5.nvram.hex", "00 02 05 09 00 01 00 00");
    CaptureSource();

    const std::string conf = lab.Read("../scratch/captured/ioc4/controller.conf");
    EXPECT_NE(conf.find("\nfail_ioctl = command ETIME function=0x12\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("\nflash_size = 0x200000\n"), std::string::npos) << conf;
    const std::string notes = lab.Read("../scratch/captured/CAPTURE-NOTES.txt");
    for (const char* line :
         {"ioc4: image type 1 cannot be sized: the driver call failed with ETIME\n",
          "ioc4: image type 10 cannot be sized: the driver call failed with ETIME\n",
          "ioc4: flash_size is the lab's default, 0x200000\n",
          "ioc4: the lab makes every firmware upload fail with ETIME (fail_ioctl)\n",
          "ioc4: page 0x09/5, copies not read: default (IOCStatus 0x0020)\n"}) {
        EXPECT_NE(notes.find(line), std::string::npos) << notes;
    }
    const emu::Lab copy = emu::LoadLabWithPages(captured);
    ASSERT_TRUE(copy.controllers.contains(4));
    const emu::Page& page5 = copy.controllers.at(4).pages.at({0x09, 0, 5});
    EXPECT_EQ(page5[emu::PageCopy::kNvram], (std::vector<uint8_t>{0, 2, 5, 9, 0, 1, 0, 0}));
    EXPECT_EQ(page5[emu::PageCopy::kCurrent], page5[emu::PageCopy::kNvram]);
}

// The driver's version text comes back whole, whatever characters it holds.
TEST_F(Capture, TheDriverVersionComesBackAsTheDriverSaidIt) {
    lab.Write("../scratch/machine/ioc3/controller.conf",
              "driver_version = \"3.0 \\\"b\\\\eta\\\" #1\"\n");
    CaptureSource();
    const emu::Lab copy = emu::LoadLabWithPages(captured);
    ASSERT_TRUE(copy.controllers.contains(3));
    EXPECT_EQ("3.0 \"b\\eta\" #1", copy.controllers.at(3).description.driverVersion);
}

// tessel-capture runs as root into a directory a user names: a link there is refused, and a lab
// that cannot be written is reported in the program's own name.
TEST(CaptureProgram, RefusesALinkAndNamesItselfInItsProblems) {
    TempLab lab;  // empty: a machine without the driver, quick to capture
    const std::filesystem::path scratch = lab.scratch();
    std::filesystem::create_directory(scratch / "target");
    std::filesystem::create_directory_symlink(scratch / "target", scratch / "link");
    WriteTextFile((scratch / "file").string(), "a file, not a directory");
    const std::string below = (scratch / "file/replica").string();
    const struct {
        std::string dir;
        std::string err;
    } cases[] = {
        {(scratch / "link").string(),
         "tessel-capture: " + (scratch / "link").string() + " is a symbolic link\n"},
        {(scratch / "link").string() + "/",
         "tessel-capture: " + (scratch / "link").string() + "/ is a symbolic link\n"},
        {below, "tessel-capture: " + below +
                    "/machine.conf: cannot be written: Not a directory; the change is lost\n"
                    "tessel-capture: the lab could not be written into " +
                    below + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        ProcessRequest request;
        request.program = TESSEL_CAPTURE_EMU_PATH;
        request.arguments = {c.dir};
        request.environment = {{"TESSEL_LAB", lab.root().string()}};
        const ProcessResult result = RunProcess(request);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ("", result.out);
        EXPECT_EQ(c.err, result.err);
        EXPECT_TRUE(std::filesystem::is_empty(scratch / "target"));
    }
}

}  // namespace

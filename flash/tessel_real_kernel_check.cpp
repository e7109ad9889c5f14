// The production tessel against the real control driver: Debian's stock kernel booted under QEMU
// with QEMU's emulated SAS controller (scripts/real-kernel-tests.sh). This program
// writes the guest's command list (--commands) and then checks what the guest brought back (the
// directory in TESSEL_GUEST_RESULTS): exact stdout after the banner, empty stderr, exit status.
// Last, the guest captures its controller with tessel-capture and runs the read-only commands
// once more with both builds; tessel-emu on the captured lab must answer them byte for byte alike.
//
// The emulated controller: PCI 00:02.0, device 0x0054 revision 0 (T420(A0)), SAS address
// 0x5000ABC000000100 (the harness's default), eight PHYs without disks. It does not carry out
// firmware uploads (the request times out and the driver resets the IOC), NVRAM writes of the
// manufacturing pages, or SAS IO unit control; it does carry out hard resets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "flash/program_test_fixture.h"
#include "testing/process_runner.h"

namespace {

struct GuestCase {
    const char* name;
    // A guest shell command; "{tessel}" stands for the build under test.
    std::string command;
    std::string output;
    int exitStatus;
};

const std::string kAdvanced = "\tAdvanced Mode Set\n\n";
const std::string kChip = Selected("T420(A0)");
const std::string kUploadFailed = "\t\tERROR: Failed to Upload Firmware!\n";
const std::string kAddress = "\tThe SAS Address for the controller is: 5000abc-0-0000-0100\n\n";
const std::string kAddressRun = kBanner + kAdvanced + kChip + kAddress + kFinished;
const std::string kNode = "character special file a:dc\n";
const std::string kStoppedRun = kStopped + kUnable;

std::string LinkStates() {
    std::string text = "\tExecuting Operation: Test Link State ALL\n\n";
    for (int phy = 0; phy < 8; ++phy) text += "\tPhy " + std::to_string(phy) + ": Link Down\n";
    return text + "\n\tTest Link State All PASSED!\n\n";
}

const GuestCase kCases[] = {
    // Discovery: the driver has no /dev/mptctl_sas, so the program falls back to /dev/mptctl.
    {"nodes", "test ! -e /dev/mptctl_sas && stat -c '%F %t:%T' /dev/mptctl", kNode, 0},
    {"listall", "{tessel} -listall",
     kBanner + kChip + " Num   Ctlr      FW Ver     NVDATA   x86-BIOS     EFI-BSD    PCI Addr\n" +
         std::string(71, '-') + "\n\n" + kUploadFailed + kUploadFailed + kUploadFailed +
         "1   T420(A0) -----------  -------------------------------- 00:00:02:00\n\n" + kFinished,
     0},
    {"list", "{tessel} -list",
     kBanner + kChip +
         "Controller Number:     \t\t1\n"
         "Controller:            \t\tT420(A0)\n"
         "PCI Address:           \t\t00:00:02:00\n"
         "SAS Address:           \t\t5000abc-0-0000-0100\n"
         "NVDATA Version (Default):   \t0x0000\n"
         "NVDATA Version (Persistent):\t0x0000\n" +
         kUploadFailed + "Firmware information could not be retrieved\n" + kUploadFailed +
         "BIOS information could not be retrieved\n" + kStoppedRun,
     1},
    {"select", "{tessel} -c 1", kBanner + kChip + kFinished, 0},
    {"select_beyond", "{tessel} -c 2", kBanner + kStoppedRun, 1},
    {"select_pci", "{tessel} -cpci 0:0:2:0", kBanner + kChip + kFinished, 0},
    {"select_pci_nothing", "{tessel} -cpci 0:2:0:0", kBanner + kStoppedRun, 1},
    {"listsasadd", "{tessel} -o -listsasadd", kAddressRun, 0},
    {"testlsall", "{tessel} -o -testlsall", kBanner + kAdvanced + kChip + LinkStates() + kFinished,
     0},
    // Without a disk every PHY reports a failed negotiation (rate 2): "Link Down" in the list,
    // yet not the link-down code of -testls.
    {"testls_down", "{tessel} -o -testls 0 0",
     kBanner + kAdvanced + kChip +
         "\tExecuting Operation: Test Link State\n\n\tTest Link State FAILED!\n\n" + kStoppedRun,
     1},
    {"testls_3g", "{tessel} -o -testls 7 2",
     kBanner + kAdvanced + kChip +
         "\tExecuting Operation: Test Link State\n\n\tTest Link State FAILED!\n\n" + kStoppedRun,
     1},
    {"testls_no_phy", "{tessel} -o -testls 8 0",
     kBanner + kAdvanced + kChip +
         "\tExecuting Operation: Test Link State\n\n\tERROR: PHY specified is not valid!\n\n"
         "\tTest Link State FAILED!\n\n" +
         kStoppedRun,
     1},
    {"detectfw", "{tessel} -o -detectfw", kBanner + kAdvanced + kChip + kUploadFailed + kFinished,
     0},
    // After the reset the controller still answers.
    {"reset", "{tessel} -o -reset && {tessel} -o -listsasadd | grep 'SAS Address'",
     kBanner + kAdvanced + kChip +
         "\tExecuting Operation: Reset Adapter\n\n\t\tAdapter Successfully reset.\n\n" + kFinished +
         kAddress.substr(0, kAddress.size() - 1),
     0},
    // The controller refuses to write its manufacturing pages: the address stays.
    {"sasadd",
     "{tessel} -o -sasadd 5000ABC000000777; s=$?; {tessel} -o -listsasadd | "
     "grep 'SAS Address'; exit $s",
     kBanner + kAdvanced + kChip +
         "\tExecuting Operation: Program SAS Address\n\n"
         "\tProgramming SAS address is not suppored on this platform!\n"
         "\tERROR:  SAS Address programming failed!\n\n" +
         kStoppedRun + kAddress.substr(0, kAddress.size() - 1),
     1},
    {"tracer", "{tessel} -o -tracer TRACE1234",
     kBanner + kAdvanced + kChip +
         "\tExecuting Operation: Program Tracer Number\n\n"
         "\tProgramming Tracer is not supported on this platform!\n"
         "\t\tERROR:  Tracer programming failed!\n\n" +
         kStoppedRun,
     1},
    {"clear", "{tessel} -o -clear 1", kBanner + kAdvanced + kChip + kStoppedRun, 1},
    // The node is gone while the module stays: modprobe changes nothing, mknod makes the node.
    {"fallback_mknod",
     "rm /dev/mptctl && {tessel} -o -listsasadd; s=$?; stat -c '%F %t:%T' /dev/mptctl; exit $s",
     kAddressRun + kNode, 0},
    // The module is unloaded: discovery loads it.
    {"fallback_modprobe",
     "rmmod mptctl && rm -f /dev/mptctl && {tessel} -o -listsasadd; s=$?; "
     "grep -o '^mptctl ' /proc/modules; exit $s",
     kAddressRun + "mptctl \n", 0},
    // No module to load: the node made by mknod has no driver behind it.
    {"no_driver",
     "m=/lib/modules/$(uname -r)/mptctl.ko; rmmod mptctl && rm -f /dev/mptctl && mv $m /tmp && "
     "{tessel} -o -listsasadd; s=$?; mv /tmp/mptctl.ko $m && rm /dev/mptctl && modprobe mptctl; "
     "exit $s",
     kBanner + kNoAdapters +
         "\tERROR: Command Not allowed without an adapter!\n"
         "\tERROR: Couldn't Create Command -listsasadd\n" +
         kExitingProgram,
     1},
};

struct Build {
    const char* prefix;   // of the result files
    const char* program;  // in the guest
};
constexpr Build kBuilds[] = {{"t64", "tessel64"}, {"t32", "tessel32"}};

// Read-only commands, run on the real driver after the capture and by tessel-emu on the lab.
const std::vector<std::string> kFidelityCommands[] = {
    {"-listall"},
    {"-list"},
    {"-o", "-listsasadd"},
    {"-o", "-testlsall"},
    {"-o", "-testls", "0", "0"},
    {"-o", "-testls", "7", "2"},
    {"-o", "-testls", "8", "1"},
    {"-o", "-detectfw"},
    {"-cpci", "0:0:2:0", "-o", "-detectbsd"},
};
constexpr const char* kCaptureCommand = "tessel-capture /export/lab";

// The harness itself: line ends, a zero byte and a high byte on both streams, and the status.
constexpr const char* kHarnessCommand =
    R"(printf 'a\r\nb\n\r\000\377end'; printf 'err\r\n\000' >&2; exit 3)";

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

std::string ResultBase(const std::string& name) {
    const char* results = std::getenv("TESSEL_GUEST_RESULTS");
    return std::string(results ? results : "") + "/" + name;
}

std::string GuestCommand(const GuestCase& c, const Build& build) {
    std::string command = c.command;
    for (size_t at = command.find("{tessel}"); at != std::string::npos;
         at = command.find("{tessel}", at)) {
        command.replace(at, 8, build.program);
    }
    return command;
}

void CheckBuild(const Build& build) {
    ASSERT_NE(std::getenv("TESSEL_GUEST_RESULTS"), nullptr) << "no result directory";
    for (const GuestCase& c : kCases) {
        const std::string base = ResultBase(std::string(build.prefix) + "." + c.name);
        SCOPED_TRACE(GuestCommand(c, build));
        EXPECT_EQ(c.output, ReadTextFile(base + ".out"));
        EXPECT_EQ("", ReadTextFile(base + ".err"));
        EXPECT_EQ(std::to_string(c.exitStatus) + "\n", ReadTextFile(base + ".status"));
    }
}

TEST(RealKernel, Tessel64) {
    CheckBuild(kBuilds[0]);
}
TEST(RealKernel, Tessel32) {
    CheckBuild(kBuilds[1]);
}

TEST(RealKernel, TheHarnessBringsBackEveryByte) {
    EXPECT_EQ(std::string("a\r\nb\n\r\0\377end", 11), ReadTextFile(ResultBase("harness.out")));
    EXPECT_EQ(std::string("err\r\n\0", 6), ReadTextFile(ResultBase("harness.err")));
    EXPECT_EQ("3\n", ReadTextFile(ResultBase("harness.status")));
}

TEST(RealKernel, TheCapturedLabAnswersAsTheDriverDid) {
    ASSERT_NE(std::getenv("TESSEL_GUEST_RESULTS"), nullptr) << "no result directory";
    ASSERT_EQ("0\n", ReadTextFile(ResultBase("capture.status")))
        << ReadTextFile(ResultBase("capture.err"));
    // A copy, so that whatever the emulator records stays out of the evidence.
    TempDir lab;
    std::filesystem::copy(ResultBase("export/lab"), lab.path(),
                          std::filesystem::copy_options::recursive);
    for (size_t i = 0; i < std::size(kFidelityCommands); ++i) {
        ProcessRequest request;
        request.program = TESSEL_EMU_PATH;
        request.arguments = kFidelityCommands[i];
        request.environment = {{"TESSEL_LAB", lab.path()}};
        const ProcessResult replica = RunProcess(request);
        for (const Build& build : kBuilds) {
            const std::string base =
                ResultBase("fidelity." + std::string(build.prefix) + "." + std::to_string(i));
            SCOPED_TRACE(std::string(build.program) + " " + Joined(kFidelityCommands[i]));
            EXPECT_EQ(ReadTextFile(base + ".out"), replica.out);
            EXPECT_EQ(ReadTextFile(base + ".err"), replica.err);
            EXPECT_EQ(ReadTextFile(base + ".status"), std::to_string(replica.exitStatus) + "\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--commands") {
        std::printf("harness %s\n", kHarnessCommand);
        for (const Build& build : kBuilds) {
            for (const GuestCase& c : kCases) {
                std::printf("%s.%s %s\n", build.prefix, c.name, GuestCommand(c, build).c_str());
            }
        }
        std::printf("capture %s\n", kCaptureCommand);
        for (const Build& build : kBuilds) {
            for (size_t i = 0; i < std::size(kFidelityCommands); ++i) {
                std::printf("fidelity.%s.%zu %s %s\n", build.prefix, i, build.program,
                            Joined(kFidelityCommands[i]).c_str());
            }
        }
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash/pal/pal.h"
#include "flash/pal/pal_context.h"
#include "flash/pal/testing/pal_fixture.h"

namespace {

const std::string kSasOpens = "open /dev/mptctl_sas -> 1000";
const std::string kSasMissing = "open /dev/mptctl_sas -> -1 ENOENT";
const std::string kLegacyOpens = "open /dev/mptctl -> 1000";
const std::string kLegacyMissing = "open /dev/mptctl -> -1 ENOENT";
const std::string kModprobeSas = "system /sbin/modprobe mptctl_sas 2>/dev/null";
const std::string kModprobeLegacy = "system /sbin/modprobe mptctl 2>/dev/null";
const std::string kMknod = "system /bin/mknod /dev/mptctl c 10 220 -> 0";

// The calls up to the first /proc probe: the driver search of a discovery.
TraceLines NodeSearch(const TraceLines& trace) {
    TraceLines search;
    for (const std::string& line : trace) {
        if (line.find("/proc/") != std::string::npos) break;
        search.push_back(line);
    }
    return search;
}

struct NodeSearchCase {
    const char* name;
    const char* machine;  // machine.conf
    TraceLines expected;
    uint32_t status;
};

const NodeSearchCase kNodeSearchCases[] = {
    {"SasNodePresent", "", {kSasOpens}, PAL_OK},
    {"SasModuleLoaded",
     "driver_loaded = no\n",
     {kSasMissing, kModprobeSas + " -> 0", kSasOpens},
     PAL_OK},
    {"LegacyNodePresent",
     "driver = mptctl\n",
     {kSasMissing, kModprobeSas + " -> 256", kSasMissing, kLegacyOpens},
     PAL_OK},
    {"LegacyModuleLoaded",
     "driver = mptctl\ndriver_loaded = no\n",
     {kSasMissing, kModprobeSas + " -> 256", kSasMissing, kLegacyMissing, kModprobeLegacy + " -> 0",
      kLegacyOpens},
     PAL_OK},
    {"LegacyNodeCreated",
     "driver = mptctl\ndriver_node = no\n",
     {kSasMissing, kModprobeSas + " -> 256", kSasMissing, kLegacyMissing, kModprobeLegacy + " -> 0",
      kLegacyMissing, kMknod, kLegacyOpens},
     PAL_OK},
    {"NoDriver",
     "driver = none\n",
     {kSasMissing, kModprobeSas + " -> 256", kSasMissing, kLegacyMissing,
      kModprobeLegacy + " -> 256", kLegacyMissing, kMknod, "open /dev/mptctl -> -1 ENODEV"},
     PAL_ERR_NO_DRIVER},
};

class DiscoverySearch : public PalTest, public ::testing::WithParamInterface<NodeSearchCase> {};

TEST_P(DiscoverySearch, SearchesAndLoadsTheDriverInOrder) {
    const NodeSearchCase& c = GetParam();
    lab.Write("machine.conf", c.machine);
    Controller(0);

    uint32_t count = 99;
    EXPECT_EQ(c.status, PalOpen(kPalAccessMaskSas, &count));
    TraceLines trace = Trace();
    EXPECT_EQ(c.expected, NodeSearch(trace));
    if (c.status == PAL_OK) {
        EXPECT_EQ(1u, count);
        // The node is held for the whole discovery and closed at its end.
        EXPECT_EQ("close 1000 -> 0", trace.back());
    } else {
        EXPECT_EQ(0u, count);
        EXPECT_EQ(c.expected, trace);  // no /proc probe, no ioctl
    }
}

INSTANTIATE_TEST_SUITE_P(Discovery, DiscoverySearch, ::testing::ValuesIn(kNodeSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

using DiscoveryTest = PalTest;

TEST_F(DiscoveryTest, ProbesEveryProcNumberAndKeepsSparseOnes) {
    for (unsigned ioc : {0u, 2u, 255u}) Controller(ioc, "pci_device_id = 0x0054\n");

    EXPECT_EQ(3u, Discover());

    TraceLines probes;
    for (const std::string& line : Trace()) {
        if (line.find("/proc/") != std::string::npos) probes.push_back(line);
    }
    ASSERT_EQ(256u, probes.size());
    for (uint32_t ioc = 0; ioc < 256; ++ioc) {
        // Read-only: an entry opened for writing answers EISDIR.
        bool present = ioc == 0 || ioc == 2 || ioc == 255;
        EXPECT_EQ(
            "open /proc/mpt/ioc" + std::to_string(ioc) + (present ? " -> 1001" : " -> -1 ENOENT"),
            probes[ioc]);
    }

    const struct {
        uint32_t ioc;
        uint32_t handle;
    } expected[] = {{0, 0x01000001}, {2, 0x01000002}, {255, 0x01000003}};
    // One facts request per controller, to the right IOC number, and the whole reply kept.
    TraceLines facts;
    for (const std::string& line : Trace()) {
        if (line.starts_with("ioctl MPTCOMMAND")) facts.push_back(line);
    }
    ASSERT_EQ(3u, facts.size());
    const PalContext* pal = PalCurrentContext();
    ASSERT_EQ(3u, pal->adapters.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ("ioctl MPTCOMMAND ioc" + std::to_string(expected[i].ioc) + " function 0x03 -> 0",
                  facts[i]);
        const auto& reply = pal->adapters[i].facts;
        EXPECT_EQ(20, reply[2]) << "MsgLength of the 80-byte facts reply";
        EXPECT_EQ(0x01200000u, uint32_t{reply[56]} | reply[57] << 8 | reply[58] << 16 |
                                   uint32_t{reply[59]} << 24)
            << "FWVersion";
    }

    for (uint32_t index = 0; index < 3; ++index) {
        AdapterInfo info{};
        ASSERT_EQ(PAL_OK, PalGetAdapterInfo(index, &info));
        EXPECT_EQ(expected[index].handle, info.handle);
        EXPECT_EQ(index, info.index);
        EXPECT_EQ("ioctl MPTIOCINFO ioc" + std::to_string(expected[index].ioc) + " -> 0",
                  Trace().end()[-2]);
    }
    AdapterInfo info{};
    EXPECT_EQ(PAL_ERR_INDEX_RANGE, PalGetAdapterInfo(3, &info));
}

TEST_F(DiscoveryTest, EveryDriverCallOpensItsOwnNodeAndClosesIt) {
    Controller(0);
    Controller(1, "fail_ioctl = iocinfo ENODEV\n");
    Discover();
    AdapterInfo info{};
    PalGetAdapterInfo(0, &info);
    PalHardReset(info.handle);

    TraceLines trace = Trace();
    size_t ioctls = 0;
    for (size_t i = 0; i < trace.size(); ++i) {
        if (!trace[i].starts_with("ioctl ")) continue;
        ++ioctls;
        ASSERT_GT(i, 0u);
        ASSERT_LT(i + 1, trace.size());
        const std::string opened = "open /dev/mptctl_sas -> ";
        ASSERT_TRUE(trace[i - 1].starts_with(opened)) << trace[i];
        EXPECT_EQ("close " + trace[i - 1].substr(opened.size()) + " -> 0", trace[i + 1])
            << trace[i];
    }
    // Two information requests and two facts requests at discovery, one of each afterwards.
    EXPECT_EQ(6u, ioctls);
    EXPECT_EQ(0u, CountPrefix(trace, "system "));
}

struct FilterCase {
    uint32_t accessMask;
    uint32_t pciId;
    bool kept;
};

const FilterCase kFilterCases[] = {
    {kPalAccessMaskSas, 0x0062, true},  {kPalAccessMaskSas, 0x0060, false},
    {kPalAccessMaskSas, 0x0050, true},  {kPalAccessMaskSas, 0x005A, true},
    {kPalAccessMaskSas, 0x005B, false}, {kPalAccessMaskSas, 0x005E, true},
    {kPalAccessMaskSas, 0x0030, false}, {kPalAccessMaskSas, 0x0640, false},
    {0x80001000, 0x0041, true},         {0x80001000, 0x0054, false},
    {0x80002000, 0x0621, true},         {0x80004000, 0x0628, true},
    {0x80008000, 0x0642, true},         {0x80008000, 0x0030, false},
    {0x0000000F, 0x0060, true},  // filtering off: every controller stays
    {0x0000000F, 0x1234, true},
};

class DiscoveryFilter : public PalTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(DiscoveryFilter, KeepsOnlyTheFamiliesTheMaskEnables) {
    const FilterCase& c = GetParam();
    Controller(4, "pci_device_id = " + std::to_string(c.pciId) + "\n");

    uint32_t count = 0;
    ASSERT_EQ(PAL_OK, PalOpen(c.accessMask, &count));
    EXPECT_EQ(1u, count);  // dropped or not, it is counted
    AdapterInfo info{};
    EXPECT_EQ(c.kept ? PAL_OK : PAL_ERR_FAILED, PalGetAdapterInfo(0, &info));
    // A dropped controller is asked nothing more.
    EXPECT_EQ(c.kept ? 1u : 0u, CountPrefix(Trace(), "ioctl MPTCOMMAND"));
}

INSTANTIATE_TEST_SUITE_P(Discovery, DiscoveryFilter, ::testing::ValuesIn(kFilterCases));

TEST_F(DiscoveryTest, DroppedControllersStayCountedAndUseUpAHandle) {
    Controller(0, "pci_device_id = 0x0060\n");  // dropped
    Controller(1, "pci_device_id = 0x0062\n");
    Controller(2, "fail_ioctl = iocinfo ENODEV\n");  // no information: kept unfiltered
    Controller(3, "pci_device_id = 0x0054\n");

    EXPECT_EQ(4u, Discover());
    TraceLines factsTo;
    for (const std::string& line : Trace()) {
        if (line.starts_with("ioctl MPTCOMMAND")) factsTo.push_back(line.substr(17, 4));
    }
    EXPECT_EQ((TraceLines{"ioc1", "ioc2", "ioc3"}), factsTo);

    AdapterInfo info{};
    ASSERT_EQ(PAL_OK, PalGetAdapterInfo(0, &info));
    EXPECT_EQ(0x01000002u, info.handle);
    // The controller without information is listed, but describing it needs the driver again.
    EXPECT_EQ(0xFFFFFFFFu, PalGetAdapterInfo(1, &info));
    Controller(2);
    lab.Reload();
    ASSERT_EQ(PAL_OK, PalGetAdapterInfo(1, &info));
    EXPECT_EQ(0x01000003u, info.handle);
    ASSERT_EQ(PAL_OK, PalGetAdapterInfo(0x01000004, &info));
    EXPECT_EQ(2u, info.index);
    // Four counted, three listed: the walk runs out before the count does.
    EXPECT_EQ(PAL_ERR_FAILED, PalGetAdapterInfo(3, &info));
    EXPECT_EQ(PAL_ERR_INDEX_RANGE, PalGetAdapterInfo(4, &info));
    EXPECT_EQ(PAL_ERR_NO_SUCH_ADAPTER, PalGetAdapterInfo(0x01000001, &info));

    // A fresh discovery gives the same handles and does not append to the old list.
    EXPECT_EQ(4u, Discover());
    ASSERT_EQ(PAL_OK, PalGetAdapterInfo(2, &info));
    EXPECT_EQ(0x01000004u, info.handle);
    EXPECT_EQ(PAL_ERR_FAILED, PalGetAdapterInfo(3, &info));
}

TEST_F(DiscoveryTest, NoControllersIsNoFailure) {
    lab.Write("machine.conf", "driver = mptctl_sas\n");
    EXPECT_EQ(0u, Discover());
    AdapterInfo info{};
    EXPECT_EQ(PAL_ERR_INDEX_RANGE, PalGetAdapterInfo(0, &info));
    EXPECT_EQ(0u, CountPrefix(Trace(), "ioctl"));
}

}  // namespace

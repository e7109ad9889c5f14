// Fixture of the PAL's tests over the controller emulator: a fresh context, a throwaway lab, the
// emulator's call trace (the order of calls, the way the program's own tests read it) and a tap
// that keeps the ioctl structures (what the PAL chose to send). Every test ends with no
// descriptor left open and no call refused as misuse.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "flash/emulator/emulator_test_support.h"
#include "flash/pal/pal.h"
#include "flash/pal/testing/driver_tap.h"

using TraceLines = std::vector<std::string>;

class PalTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(PAL_OK, PalCreate()); }
    void TearDown() override {
        TraceLines lines = cleared_;
        for (std::string& line : Trace()) lines.push_back(std::move(line));
        EXPECT_EQ(0, OpenDescriptorsLeft(lines));
        for (const std::string& line : lines) {
            // A close of a stranger's descriptor, an ioctl on a /proc entry or an unknown one.
            EXPECT_EQ(std::string::npos, line.find("EBADF")) << line;
            EXPECT_EQ(std::string::npos, line.find("ENOTTY")) << line;
        }
        PalDestroyForTest();
    }

    // A controller at IOC number `ioc`, described by `conf` (LAB.md's keys; empty: defaults).
    void Controller(unsigned ioc, const std::string& conf = "") {
        lab.Write("ioc" + std::to_string(ioc) + "/controller.conf", conf);
    }

    uint32_t Discover(uint32_t accessMask = kPalAccessMaskSas) {
        uint32_t count = 0;
        EXPECT_EQ(PAL_OK, PalOpen(accessMask, &count));
        return count;
    }

    // Every call since the last ClearTrace, one line each.
    TraceLines Trace() const {
        TraceLines lines;
        std::ifstream in(tracePath_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void ClearTrace() {
        for (std::string& line : Trace()) cleared_.push_back(std::move(line));
        std::ofstream(tracePath_, std::ios::trunc);
    }

    // Successful opens less successful closes.
    static int OpenDescriptorsLeft(const TraceLines& lines) {
        int open = 0;
        for (const std::string& line : lines) {
            bool failed = line.find(" -> -1") != std::string::npos;
            if (line.starts_with("open ") && !failed) ++open;
            if (line.starts_with("close ") && !failed) --open;
        }
        return open;
    }

    static size_t CountPrefix(const TraceLines& lines, const std::string& prefix) {
        size_t count = 0;
        for (const std::string& line : lines) count += line.starts_with(prefix);
        return count;
    }

    // Discovers the controllers and answers the handle of the one at `index`; forgets the calls.
    uint32_t DiscoverHandle(uint32_t index = 0) {
        Discover();
        AdapterInfo info{};
        EXPECT_EQ(PAL_OK, PalGetAdapterInfo(index, &info));
        driver.commands.clear();
        ClearTrace();
        return info.handle;
    }

    emu_test::TempLab lab;

  private:
    std::string tracePath_ = (lab.scratch() / "trace").string();
    emu_test::ScopedEnv tracing_{"TESSEL_EMU_TRACE", tracePath_.c_str()};
    TraceLines cleared_;  // still counted at the end of the test

  protected:
    DriverTap driver;
};

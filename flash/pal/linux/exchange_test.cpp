#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "flash/pal/linux/ioc_info.h"
#include "flash/pal/mpi.h"
#include "flash/pal/pal.h"
#include "flash/pal/pal_context.h"
#include "flash/pal/testing/pal_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ExchangeTest : public PalTest {
  protected:
    void SetUp() override {
        PalTest::SetUp();
        Controller(7);
        handle = DiscoverHandle();
    }

    PalRequest Request(Bytes& message, Bytes& reply) {
        PalRequest request{};
        request.size = kPalRequestSize;
        request.adapterHandle = handle;
        request.signature = kPalRequestSignature;
        request.requestLength = static_cast<uint32_t>(message.size());
        request.request = message.data();
        request.replyLength = static_cast<uint32_t>(reply.size());
        request.reply = reply.data();
        return request;
    }

    uint32_t handle = 0;
};

TEST_F(ExchangeTest, CarriesRequestDataAndReplyThroughTheCommandStructure) {
    // An upload of six bytes with data both ways, so every buffer is exercised.
    Bytes message(28, 0);
    message[0] = 0x01;  // the running firmware
    message[3] = 0x12;
    message[4] = 0xAA;
    message[5] = 0xBB;
    message[6] = 0xCC;
    message[7] = 0xDD;
    message[24] = 6;
    Bytes reply(24, 0xEE);
    Bytes dataOut = {1, 2, 3, 4, 5};
    Bytes dataIn(6, 0xEE);
    lab.Write("ioc7/regions/firmware.bin", std::string{9, 8, 7, 6, 5, 4, 3, 2});
    PalRequest request = Request(message, reply);
    request.dataOutLength = static_cast<uint32_t>(dataOut.size());
    request.dataOut = dataOut.data();
    request.dataInLength = static_cast<uint32_t>(dataIn.size());
    request.dataIn = dataIn.data();
    request.timeoutSeconds = 30;

    ASSERT_EQ(PAL_OK, PalExchange(&request));
    ASSERT_EQ(1u, driver.commands.size());
    const TappedCommand& sent = driver.commands[0];
    EXPECT_EQ(sizeof(void*) == 8 ? 0xC0486D14ul : 0xC0386D14ul, sent.requestNumber);
    EXPECT_EQ(sizeof(void*) == 8 ? 72u : 56u, sent.fields.header.maxDataSize);
    EXPECT_EQ(7u, sent.fields.header.iocNumber);
    EXPECT_EQ(0u, sent.fields.header.port);
    EXPECT_EQ(30u, sent.fields.timeoutSeconds);
    EXPECT_EQ(message, sent.message);
    EXPECT_EQ(dataOut, sent.dataOut);
    EXPECT_EQ(24u, sent.fields.maxReplyBytes);
    EXPECT_EQ(6u, sent.fields.dataInSize);
    EXPECT_EQ(0u, sent.fields.senseDataPtr);
    EXPECT_EQ(0u, sent.fields.maxSenseBytes);
    // What the driver wrote through the pointers arrived in the caller's buffers.
    EXPECT_EQ((Bytes{9, 8, 7, 6, 5, 4}), dataIn);
    EXPECT_EQ(0x12, reply[3]);
    EXPECT_EQ(8u, reply[20]);  // ActualImageSize
}

TEST_F(ExchangeTest, WithoutDataNoDataPointersAndTheDefaultTimeout) {
    Bytes message(12, 0);
    message[3] = 0x03;
    Bytes reply(80);
    PalRequest request = Request(message, reply);
    ASSERT_EQ(PAL_OK, PalExchange(&request));
    const TappedCommand& sent = driver.commands.at(0);
    EXPECT_EQ(270u, sent.fields.timeoutSeconds);
    EXPECT_EQ(0u, sent.fields.dataInBufPtr);
    EXPECT_EQ(0u, sent.fields.dataOutBufPtr);
    EXPECT_EQ(0u, sent.fields.dataInSize);
    EXPECT_EQ(0u, sent.fields.dataOutSize);
    EXPECT_EQ(message, sent.message);
}

TEST_F(ExchangeTest, RefusesBadDescriptorsWithoutCallingTheDriver) {
    Bytes message(12);
    Bytes reply(24);
    PalRequest small = Request(message, reply);
    small.size = kPalRequestSize - 1;
    EXPECT_EQ(PAL_ERR_BUFFER_SIZE, PalExchange(&small));
    PalRequest unknown = Request(message, reply);
    unknown.adapterHandle = handle + 1;
    EXPECT_EQ(PAL_ERR_NO_SUCH_ADAPTER, PalExchange(&unknown));
    EXPECT_EQ(PAL_ERR_FAILED, PalExchange(nullptr));
    EXPECT_EQ(TraceLines{}, Trace());
}

TEST_F(ExchangeTest, NoNodeMeansNoDriverAndNeverLoadsModules) {
    lab.Write("machine.conf", "driver = none\n");
    lab.Reload();
    Bytes message(12);
    Bytes reply(24);
    PalRequest request = Request(message, reply);
    EXPECT_EQ(PAL_ERR_NO_DRIVER, PalExchange(&request));
    EXPECT_EQ(0u, CountPrefix(Trace(), "system"));
    EXPECT_EQ(0u, CountPrefix(Trace(), "ioctl"));
}

struct ReplyCase {
    const char* name;
    uint32_t replyLength;
    uint16_t iocStatus;
    uint32_t iocLogInfo;
    int driverResult;
    uint32_t expectedStatus;
    uint32_t expectedFlags;
    uint16_t expectedIocStatus;
    uint32_t expectedLogInfo;
};

constexpr uint32_t kStaleFlags = 0xF0;
constexpr uint16_t kStaleIocStatus = 0x5555;
constexpr uint32_t kStaleLogInfo = 0x5555;

const ReplyCase kReplyCases[] = {
    {"Clean", 24, 0, 0, 0, PAL_OK, 0, kStaleIocStatus, kStaleLogInfo},
    {"IocStatus", 24, 0x0022, 0, 0, PAL_OK, 1, 0x0022, kStaleLogInfo},
    {"LogInfoType", 24, 0, 0x30000001, 0, PAL_OK, 2, kStaleIocStatus, 0x30000001},
    {"LogInfoWithoutType", 24, 0, 0x8FFFFFFF, 0, PAL_OK, 0, kStaleIocStatus, kStaleLogInfo},
    {"DriverFailedStillExamined", 80, 0x0004, 0x40000000, -1, 0xFFFFFFFF, 3, 0x0004, 0x40000000},
    {"TwentyBytesNotExamined", 20, 0x0022, 0x70000000, 0, PAL_OK, kStaleFlags, kStaleIocStatus,
     kStaleLogInfo},
};

TEST_F(ExchangeTest, ExaminesOnlyRepliesLongerThanTwentyBytes) {
    for (const ReplyCase& c : kReplyCases) {
        SCOPED_TRACE(c.name);
        char fault[96] = "";
        if (c.driverResult != 0) {
            std::snprintf(fault, sizeof fault, "fail_ioctl = command EIO\n");
        } else if (c.iocStatus != 0 || c.iocLogInfo != 0) {
            std::snprintf(fault, sizeof fault,
                          "reply_status = function=0x12 status=%u loginfo=%u\n", c.iocStatus,
                          c.iocLogInfo);
        }
        Controller(7, fault);
        lab.Reload();
        // A size query of the boot services region: a 24-byte reply.
        Bytes message(28, 0);
        message[0] = 0x02;
        message[3] = 0x12;
        Bytes reply(c.replyLength);
        if (c.driverResult != 0) {
            // A failing driver writes no reply; what the buffer holds is examined all the same.
            reply[14] = static_cast<uint8_t>(c.iocStatus);
            reply[15] = static_cast<uint8_t>(c.iocStatus >> 8);
            for (int i = 0; i < 4; ++i) reply[16 + i] = static_cast<uint8_t>(c.iocLogInfo >> 8 * i);
        }
        PalRequest request = Request(message, reply);
        request.statusFlags = kStaleFlags;
        request.iocStatus = kStaleIocStatus;
        request.iocLogInfo = kStaleLogInfo;

        EXPECT_EQ(c.expectedStatus, PalExchange(&request));
        EXPECT_EQ(c.expectedFlags, request.statusFlags);
        EXPECT_EQ(c.expectedIocStatus, request.iocStatus);
        EXPECT_EQ(c.expectedLogInfo, request.iocLogInfo);
        // The reply itself always reaches the caller.
        EXPECT_EQ(c.iocStatus, reply[14] | reply[15] << 8);
    }
}

TEST_F(ExchangeTest, HardResetSendsTheBareHeaderAndPassesTheResultOn) {
    EXPECT_EQ(PAL_OK, PalHardReset(handle));
    ASSERT_EQ(1u, driver.hardResets.size());
    EXPECT_EQ((Bytes{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), driver.hardResets[0]);

    Controller(7, "fail_reset = yes\n");
    lab.Reload();
    EXPECT_EQ(0xFFFFFFFFu, PalHardReset(handle));
    EXPECT_EQ(PAL_ERR_NO_SUCH_ADAPTER, PalHardReset(handle + 1));
    EXPECT_EQ(2u, driver.hardResets.size());
}

// What the driver answered reaches the caller as a value: the errno of a failing call, 0 after
// one that succeeded.
TEST_F(ExchangeTest, EveryDriverCallLeavesItsErrnoForTheCaller) {
    const auto facts = [](uint32_t handle) {
        uint8_t reply[kIocFactsReplyLength];
        uint32_t size = sizeof reply;
        return PalIocFacts(handle, reply, &size, nullptr);
    };
    const auto information = [](uint32_t) {
        MptIocInfo info;
        return PalRequestIocInfo(7, &info);
    };
    const struct {
        const char* fault;
        uint32_t (*call)(uint32_t handle);
        uint32_t status;
        int error;
    } cases[] = {
        {"fail_ioctl = command ETIME function=0x03\n", facts, kPalDriverCallFailed, ETIME},
        {"", facts, PAL_OK, 0},
        {"fail_ioctl = iocinfo ENXIO\n", information, kPalDriverCallFailed, ENXIO},
        {"fail_ioctl = hardreset EBUSY\n", PalHardReset, kPalDriverCallFailed, EBUSY},
        {"fail_ioctl = command EIO function=0x12\n", facts, PAL_OK, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Controller(7, c.fault);
        lab.Reload();
        EXPECT_EQ(c.status, c.call(handle));
        EXPECT_EQ(c.error, PalLastDriverError());
    }
}

}  // namespace

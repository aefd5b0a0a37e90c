// Through ProducerGigE.cti and its exported functions only: Debian's simulator, which
// answers no resend request, streams 640x480 Mono8 at 25 frames/s while the bed drops every
// Nth of its stream datagrams (--stream-drop-every). A frame that lost a packet cannot be
// repaired, so it must leave incomplete once its resend budget is spent (or at once when
// resends are off) and let the complete frames behind it go: the longest pause between two
// deliveries is bounded.
#include "BedConsumerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace GenTL;

namespace {

constexpr uint64_t kWidthReg = 0x100, kHeightReg = 0x104, kAcquisitionReg = 0x124, kFramePeriodReg = 0x138;
constexpr uint32_t kWidth = 640, kHeight = 480, kFramePeriod_us = 40000;
constexpr int kFrames = 60;
constexpr uint64_t kStreamEnableResend = 0xA38;

class UnrepairedLoss : public CBedConsumerTest {
protected:
    void SetUp() override {
        CBedConsumerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_FALSE(BedEnv("NETBED_STREAM_DROP_EVERY").empty()) << "the bed must drop stream datagrams";
        ASSERT_EQ(gentl.IFUpdateDeviceList(hIF, nullptr, 1000), GC_ERR_SUCCESS);
        char id[256] = {0};
        size_t size = sizeof(id);
        ASSERT_EQ(gentl.IFGetDeviceID(hIF, 0, id, &size), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.IFOpenDevice(hIF, id, DEVICE_ACCESS_CONTROL, &hDev), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DevGetPort(hDev, &hPort), GC_ERR_SUCCESS);
        WriteCamera(kWidthReg, kWidth);
        WriteCamera(kHeightReg, kHeight);
        WriteCamera(kFramePeriodReg, kFramePeriod_us);
        ASSERT_EQ(ReadCamera(kWidthReg), kWidth);
        ASSERT_EQ(ReadCamera(kHeightReg), kHeight);
    }
    void TearDown() override {
        if (hDev) gentl.DevClose(hDev);
        CBedConsumerTest::TearDown();
    }
    uint32_t ReadCamera(uint64_t address) {
        uint8_t raw[4] = {0, 0, 0, 0};
        size_t size = 4;
        EXPECT_EQ(gentl.GCReadPort(hPort, address, raw, &size), GC_ERR_SUCCESS);
        return (uint32_t(raw[0]) << 24) | (uint32_t(raw[1]) << 16) | (uint32_t(raw[2]) << 8) | raw[3];
    }
    void WriteCamera(uint64_t address, uint32_t value) {
        const uint8_t raw[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
        size_t size = 4;
        EXPECT_EQ(gentl.GCWritePort(hPort, address, raw, &size), GC_ERR_SUCCESS);
    }
    template <class T>
    GC_ERROR Info(BUFFER_HANDLE h, BUFFER_INFO_CMD cmd, T* value) {
        INFO_DATATYPE type = 0;
        size_t size = sizeof(T);
        return gentl.DSGetBufferInfo(hDS, h, cmd, &type, value, &size);
    }

    struct Result {
        double longestGap_ms = 0;
        int complete = 0, incomplete = 0;
    };

    // Streams kFrames frames and checks each: complete ones bit-exact, incomplete ones with
    // their frame id and the bytes that arrived; frame ids consecutive, none missing.
    Result Acquire(bool resend) {
        Result r;
        char id[64] = {0};
        size_t size = sizeof(id);
        EXPECT_EQ(gentl.DevGetDataStreamID(hDev, 0, id, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl.DevOpenDataStream(hDev, id, &hDS), GC_ERR_SUCCESS);
        if (!hDS) return r;
        const uint32_t enable = resend ? 1 : 0;
        size = 4;
        EXPECT_EQ(gentl.GCWritePort(hDS, kStreamEnableResend, &enable, &size), GC_ERR_SUCCESS);
        const size_t payload = size_t(kWidth) * kHeight;
        // Enough buffers for every frame that arrives while an incomplete one waits.
        for (int i = 0; i < 16; ++i) {
            BUFFER_HANDLE h = nullptr;
            EXPECT_EQ(gentl.DSAllocAndAnnounceBuffer(hDS, payload, nullptr, &h), GC_ERR_SUCCESS);
            EXPECT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
        }
        EVENT_HANDLE hEvent = nullptr;
        EXPECT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        WriteCamera(kAcquisitionReg, 1);

        using Clock = std::chrono::steady_clock;
        Clock::time_point previousAt{};
        uint64_t previousId = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            S_EVENT_NEW_BUFFER data = {};
            size = sizeof(data);
            const GC_ERROR rc = gentl.EventGetData(hEvent, &data, &size, 5000);
            const Clock::time_point at = Clock::now();
            EXPECT_EQ(rc, GC_ERR_SUCCESS) << "frame " << frame;
            if (rc != GC_ERR_SUCCESS) break;
            if (frame > 0)
                r.longestGap_ms =
                    std::max(r.longestGap_ms, std::chrono::duration<double, std::milli>(at - previousAt).count());
            previousAt = at;
            const BUFFER_HANDLE h = data.BufferHandle;
            bool8_t incomplete = 1;
            EXPECT_EQ(Info(h, BUFFER_INFO_IS_INCOMPLETE, &incomplete), GC_ERR_SUCCESS);
            uint64_t frameId = 0;
            EXPECT_EQ(Info(h, BUFFER_INFO_FRAMEID, &frameId), GC_ERR_SUCCESS) << "frame " << frame;
            size_t filled = 0;
            EXPECT_EQ(Info(h, BUFFER_INFO_SIZE_FILLED, &filled), GC_ERR_SUCCESS) << "frame " << frameId;
            // Block ids are 16 bits here and skip 0 when they wrap.
            if (frame > 0) {
                EXPECT_EQ(frameId, previousId == 65535 ? 1 : previousId + 1) << "frames lost or out of order";
            }
            previousId = frameId;
            if (incomplete) {
                ++r.incomplete;
                // One datagram of the frame is missing, so some but not all of it arrived.
                EXPECT_LT(filled, payload) << "frame " << frameId;
                EXPECT_GT(filled, 0u) << "frame " << frameId;
            } else {
                ++r.complete;
                EXPECT_EQ(filled, payload) << "frame " << frameId;
                void* base = nullptr;
                EXPECT_EQ(Info(h, BUFFER_INFO_BASE, &base), GC_ERR_SUCCESS);
                const uint8_t* pixels = static_cast<const uint8_t*>(base);
                size_t wrong = 0;
                for (size_t y = 0; pixels && y < kHeight; ++y)
                    for (size_t x = 0; x < kWidth; ++x)
                        wrong += pixels[y * kWidth + x] != uint8_t((x + y + frameId) % 255);
                EXPECT_TRUE(pixels && wrong == 0) << "frame " << frameId << ": " << wrong << " wrong pixels";
            }
            EXPECT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
        }

        WriteCamera(kAcquisitionReg, 0);
        EXPECT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl.GCUnregisterEvent(hDS, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
        hDS = nullptr;
        std::printf("resend %s: %d complete, %d incomplete, longest gap between deliveries %.1f ms\n",
                    resend ? "on" : "off", r.complete, r.incomplete, r.longestGap_ms);
        return r;
    }

    DEV_HANDLE hDev = nullptr;
    PORT_HANDLE hPort = nullptr;
    DS_HANDLE hDS = nullptr;
};

// Five frame periods: the budget of one request and its repeats, a packet timeout each,
// behind the frame period.
TEST_F(UnrepairedLoss, WithUnansweredResendsCompleteFramesWaitAtMostFiveFramePeriods) {
    const Result r = Acquire(true);
    EXPECT_GT(r.incomplete, 0) << "nothing was dropped";
    EXPECT_GT(r.complete, kFrames / 2);
    EXPECT_LE(r.longestGap_ms, 5 * kFramePeriod_us / 1000.0);
}

// Nothing can repair a frame: it leaves as soon as a later frame's packets come.
TEST_F(UnrepairedLoss, WithoutResendsCompleteFramesWaitAtMostTwoAndAHalfFramePeriods) {
    const Result r = Acquire(false);
    EXPECT_GT(r.incomplete, 0) << "nothing was dropped";
    EXPECT_GT(r.complete, 0);
    EXPECT_LE(r.longestGap_ms, 2.5 * kFramePeriod_us / 1000.0);
}

}  // namespace

// Through ProducerGigE.cti and its exported functions only: Debian's simulator, which
// answers no resend request, streams 640x480 Mono8 at 25 frames/s while the bed drops every
// Nth of its stream datagrams (--stream-drop-every). A frame that lost a packet cannot be
// repaired, so it must leave incomplete once its resend budget is spent (or at once when
// resends are off) and let the complete frames behind it go: the longest pause between two
// deliveries is bounded.
//
// The simulator itself now and then sends a frame late (about 100 ms, seen in the leader's
// timestamp, which it takes when it makes the frame). Such a pause is not ours: each gap
// between deliveries is measured net of the lateness of the simulator's frames around it.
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
constexpr uint64_t kStreamEnableResend = 0xA38, kStreamPacketTimeout = 0xA44;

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
        double longestGap_ms = 0;     // as the consumer sees it
        double longestNetGap_ms = 0;  // less the simulator's own lateness around it
        int complete = 0, incomplete = 0;
        int worst = 0;  // the delivery after the longest net gap
    };

    struct Delivery {
        double at_ms;       // host clock
        double made_ms;     // the simulator's clock
        bool stamped;       // made_ms is known (an incomplete frame may have lost its leader)
        bool waitsForNext;  // ends only when the next frame's packets come (no resend)
        uint64_t frameId;
        bool incomplete;
    };

    // The longest gap between deliveries, less how late the simulator sent what delivery i
    // waits for: from frame i - 1 to frame i, or to frame i + 1 when the next frame's
    // packets end frame i; the time it took beyond its frame periods. Frames without a
    // timestamp widen the span to the nearest with one.
    static void Gaps(const std::vector<Delivery>& d, Result& r) {
        const double period_ms = kFramePeriod_us / 1000.0;
        const int n = int(d.size());
        for (int i = 1; i < n; ++i) {
            const double gap = d[i].at_ms - d[i - 1].at_ms;
            int a = i - 1, b = d[i].waitsForNext ? std::min(i + 1, n - 1) : i;
            while (a > 0 && !d[a].stamped) --a;
            while (b < n - 1 && !d[b].stamped) ++b;
            double late = 0;
            if (d[a].stamped && d[b].stamped) late = std::max(0.0, d[b].made_ms - d[a].made_ms - (b - a) * period_ms);
            r.longestGap_ms = std::max(r.longestGap_ms, gap);
            if (gap - late > r.longestNetGap_ms) {
                r.longestNetGap_ms = gap - late;
                r.worst = i;
            }
        }
    }

    // Streams kFrames frames and checks each: complete ones bit-exact, incomplete ones with
    // their frame id and the bytes that arrived; frame ids consecutive, none missing.
    // packetTimeout_ms 0 keeps the stream's default.
    Result Acquire(bool resend, uint32_t packetTimeout_ms) {
        Result r;
        char id[64] = {0};
        size_t size = sizeof(id);
        EXPECT_EQ(gentl.DevGetDataStreamID(hDev, 0, id, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl.DevOpenDataStream(hDev, id, &hDS), GC_ERR_SUCCESS);
        if (!hDS) return r;
        const uint32_t enable = resend ? 1 : 0;
        size = 4;
        EXPECT_EQ(gentl.GCWritePort(hDS, kStreamEnableResend, &enable, &size), GC_ERR_SUCCESS);
        if (packetTimeout_ms) {
            size = 4;
            EXPECT_EQ(gentl.GCWritePort(hDS, kStreamPacketTimeout, &packetTimeout_ms, &size), GC_ERR_SUCCESS);
        }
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
        const Clock::time_point start = Clock::now();
        std::vector<Delivery> deliveries;
        uint64_t firstMade_ns = 0;  // the simulator's clock, relative to its first frame's
        uint64_t previousId = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            S_EVENT_NEW_BUFFER data = {};
            size = sizeof(data);
            const GC_ERROR rc = gentl.EventGetData(hEvent, &data, &size, 5000);
            const Clock::time_point at = Clock::now();
            EXPECT_EQ(rc, GC_ERR_SUCCESS) << "frame " << frame;
            if (rc != GC_ERR_SUCCESS) break;
            const BUFFER_HANDLE h = data.BufferHandle;
            uint64_t made_ns = 0;
            const bool stamped = Info(h, BUFFER_INFO_TIMESTAMP_NS, &made_ns) == GC_ERR_SUCCESS && made_ns != 0;
            if (stamped && firstMade_ns == 0) firstMade_ns = made_ns;
            deliveries.push_back({std::chrono::duration<double, std::milli>(at - start).count(),
                                  double(int64_t(made_ns - firstMade_ns)) / 1e6, stamped, false, 0, false});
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
            deliveries.back().frameId = frameId;
            deliveries.back().incomplete = incomplete != 0;
            if (incomplete) {
                ++r.incomplete;
                deliveries.back().waitsForNext = !resend;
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
        Gaps(deliveries, r);
        std::printf(
            "resend %s, packet timeout %s ms: %d complete, %d incomplete, longest gap between deliveries %.1f ms, "
            "%.1f ms net of the simulator's lateness\n",
            resend ? "on" : "off", packetTimeout_ms ? std::to_string(packetTimeout_ms).c_str() : "default", r.complete,
            r.incomplete, r.longestGap_ms, r.longestNetGap_ms);
        // The deliveries around the longest net gap, to tell a slow camera from a held frame.
        for (int i = std::max(0, r.worst - 2); i < std::min(int(deliveries.size()), r.worst + 3); ++i) {
            const Delivery& d = deliveries[size_t(i)];
            std::printf("  frame %llu %s delivered at %.1f ms, made at %s ms\n", (unsigned long long)d.frameId,
                        d.incomplete ? "incomplete" : "complete", d.at_ms,
                        d.stamped ? std::to_string(d.made_ms).c_str() : "?");
        }
        return r;
    }

    DEV_HANDLE hDev = nullptr;
    PORT_HANDLE hPort = nullptr;
    DS_HANDLE hDS = nullptr;
};

// With a packet timeout of 20 ms an isolated broken frame ends at most a frame period, a
// packet timeout (a lost trailer is found by it), four requests' packet timeouts and some
// scheduling after the frame before it: well within five frame periods.
TEST_F(UnrepairedLoss, WithUnansweredResendsCompleteFramesWaitAtMostFiveFramePeriods) {
    const Result r = Acquire(true, 20);
    EXPECT_GT(r.incomplete, 0) << "nothing was dropped";
    EXPECT_GT(r.complete, kFrames / 2);
    EXPECT_LE(r.longestNetGap_ms, 5 * kFramePeriod_us / 1000.0);
}

// Nothing can repair a frame: it leaves as soon as a later frame's packets come, so after a
// complete frame the next one is delivered at most two frame periods later.
TEST_F(UnrepairedLoss, WithoutResendsCompleteFramesWaitAtMostTwoAndAHalfFramePeriods) {
    const Result r = Acquire(false, 0);
    EXPECT_GT(r.incomplete, 0) << "nothing was dropped";
    EXPECT_GT(r.complete, 0);
    EXPECT_LE(r.longestNetGap_ms, 2.5 * kFramePeriod_us / 1000.0);
}

}  // namespace

// The receive thread feeding packets while a consumer thread waits, retrieves
// and queues again: every frame arrives bit-exact and every buffer comes back
// exactly once.

#include "GvspTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace gvsptest;

namespace {
constexpr uint32_t kBuffers = 4;
constexpr size_t kFrame = 1000;  // 63 packets of 16 bytes, the last 8
constexpr uint32_t kPackets = 63;

void SendPacket(GVSP_STREAM* s, uint64_t block, uint32_t format, uint32_t id) {
    auto h = MakeHeader(false, 0, block, format, id);
    uint8_t payload[16];
    size_t n = 0;
    if (format == GVSP_PACKETFORMAT_PAYLOAD) {
        const size_t offset = size_t(id - 1) * 16;
        n = std::min<size_t>(16, kFrame - offset);
        for (size_t i = 0; i < n; ++i) payload[i] = FrameByte(block, offset + i);
    }
    GvspStreamOnNetworkPacket(s, h.data(), payload, n, nullptr);
}

TEST(GvspThreads, ConsumerRequeuesWhileReceiverFills) {
    GVSP_STREAM* s = nullptr;
    ASSERT_EQ(GvspStreamCreate(nullptr, nullptr, &s), 0u);
    ASSERT_EQ(GvspStreamAllocResources(s, kBuffers, kFrame, 52, false), 0u);
    GvspStreamSetFrameRetention(s, 5);
    WaitObject_t event = CreateWaitObject(0);
    GvspStreamRegisterEvent(s, event);
    std::vector<std::unique_ptr<GuardedBuffer>> buffers;
    std::vector<GVSP_BUFFER_HANDLE> handles;
    for (uintptr_t i = 0; i < kBuffers; ++i) {
        buffers.push_back(std::make_unique<GuardedBuffer>(64, kFrame, 64));
        GVSP_BUFFER_HANDLE h = 0;
        ASSERT_EQ(GvspStreamAttach(s, buffers[i]->L(), 64, buffers[i]->D(), kFrame, buffers[i]->T(), 64,
                                   reinterpret_cast<void*>(i), &h),
                  0u);
        handles.push_back(h);
        ASSERT_EQ(GvspStreamQueue(s, h), 0u);
    }

    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        uint64_t block = 1;
        while (!stop.load()) {
            SendPacket(s, block, GVSP_PACKETFORMAT_LEADER, 0);
            for (uint32_t k = 1; k <= kPackets; ++k) SendPacket(s, block, GVSP_PACKETFORMAT_PAYLOAD, k);
            SendPacket(s, block, GVSP_PACKETFORMAT_TRAILER, kPackets + 1);
            GvspStreamDeliverBuffers(s);
            block = GvspNextBlockId(block, false);
        }
    });

    uint32_t complete = 0, wrongFrames = 0;
    while (complete < 300) {
        if (WaitExWaitObjectWithTimeout(event, 1000, 0) != 0) break;
        void* ctx = nullptr;
        uint64_t blockId = 0;
        size_t dataLen = 0;
        GXSTATUS status = 0;
        while (GvspStreamGetBuffer(s, &ctx, nullptr, &dataLen, nullptr, &blockId, &status) == 0) {
            const size_t i = reinterpret_cast<uintptr_t>(ctx);
            if (status == 0) {
                ++complete;
                for (size_t k = 0; k < kFrame; ++k)
                    if (buffers[i]->D()[k] != FrameByte(blockId, k)) {
                        ++wrongFrames;
                        break;
                    }
            }
            ASSERT_EQ(GvspStreamQueue(s, handles[i]), 0u);
        }
    }
    // The inner loop drains every buffer the wait found, so a run may pass 300.
    EXPECT_GE(complete, 300u);
    EXPECT_EQ(wrongFrames, 0u);

    // Stop: the flush hands back whatever is still queued; every buffer
    // comes back exactly once.
    stop = true;
    receiver.join();
    GvspStreamFlush(s);
    std::multiset<size_t> back;
    void* ctx = nullptr;
    while (GvspStreamGetBuffer(s, &ctx, nullptr, nullptr, nullptr, nullptr, nullptr) == 0)
        back.insert(reinterpret_cast<uintptr_t>(ctx));
    EXPECT_EQ(back.size(), kBuffers);
    for (size_t i = 0; i < kBuffers; ++i) EXPECT_EQ(back.count(i), 1u);
    for (auto& b : buffers) EXPECT_TRUE(b->GuardsIntact());
    GvspStreamFreeResources(s);
    GvspStreamDestroy(s);
    CloseWaitObject(event);
}
}  // namespace

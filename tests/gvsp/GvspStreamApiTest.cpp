// The reassembly layer's calls one by one: resources, pool, queueing,
// retrieval, wait object, parameters, header decoding and loss window.

#include "GvspTestKit.h"
#include "gvsplib/GvspReceiveMap.h"
#include "gvsplib/GvspReceiveWindow.h"

#include <gtest/gtest.h>

#include <utility>

using namespace gvsptest;

namespace {
class GvspStreamApi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GvspStreamCreate(&m_Recorder, &Recorder::OnResend, &m_Stream), 0u);
        GvspStreamSetTickSource(m_Stream, &Clock::Tick, &m_Clock);
    }
    void TearDown() override { GvspStreamDestroy(m_Stream); }

    GVSP_BUFFER_HANDLE Attach(GuardedBuffer& b, size_t dataSize) {
        GVSP_BUFFER_HANDLE h = 0xFFFF;
        EXPECT_EQ(GvspStreamAttach(m_Stream, b.L(), 64, b.D(), dataSize, b.T(), 64, &b, &h), 0u);
        return h;
    }

    // One complete 32-byte frame (two 16-byte packets).
    void SendFrame(uint64_t block) {
        uint8_t payload[16] = {};
        for (uint32_t id = 0; id <= 3; ++id) {
            const uint32_t format = id == 0   ? GVSP_PACKETFORMAT_LEADER
                                    : id == 3 ? GVSP_PACKETFORMAT_TRAILER
                                              : GVSP_PACKETFORMAT_PAYLOAD;
            auto h = MakeHeader(false, 0, block, format, id);
            GvspStreamOnNetworkPacket(m_Stream, h.data(), payload, sizeof payload, nullptr);
        }
    }

    // Packets first..last of a frame of 'packets' 16-byte payload packets (leader 0,
    // trailer packets + 1), with the frame's content.
    void SendPackets(uint64_t block, uint32_t packets, uint32_t first, uint32_t last) {
        for (uint32_t id = first; id <= last; ++id) {
            const uint32_t format = id == 0             ? GVSP_PACKETFORMAT_LEADER
                                    : id == packets + 1 ? GVSP_PACKETFORMAT_TRAILER
                                                        : GVSP_PACKETFORMAT_PAYLOAD;
            uint8_t payload[16] = {};
            if (format == GVSP_PACKETFORMAT_PAYLOAD)
                for (size_t i = 0; i < sizeof payload; ++i) payload[i] = FrameByte(block, (id - 1) * 16 + i);
            auto h = MakeHeader(false, 0, block, format, id);
            GvspStreamOnNetworkPacket(m_Stream, h.data(), payload, sizeof payload, nullptr);
        }
    }

    GVSP_STREAM* m_Stream = nullptr;
    Recorder m_Recorder;
    Clock m_Clock;
};

struct PacketSizeCase {
    uint32_t PacketSize;
    bool Extended;
    GXSTATUS Status;
    uint32_t PayloadSize;
};

class GvspPacketSize : public ::testing::TestWithParam<PacketSizeCase> {};

TEST_P(GvspPacketSize, PayloadSizeFollowsPacketSizeAndIdMode) {
    const auto& c = GetParam();
    GVSP_STREAM* s = nullptr;
    ASSERT_EQ(GvspStreamCreate(nullptr, nullptr, &s), 0u);
    EXPECT_EQ(GvspStreamAllocResources(s, 2, 1000, c.PacketSize, c.Extended), c.Status);
    EXPECT_EQ(GvspStreamGetPacketPayloadSize(s), c.PayloadSize);
    EXPECT_EQ(GvspStreamIsExtendedId(s), c.Status == 0 && c.Extended);
    GvspStreamDestroy(s);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GvspPacketSize,
                         ::testing::Values(PacketSizeCase{35, false, GX_E_INVALID_PARAMETER, 0},
                                           PacketSizeCase{36, false, 0, 0},
                                           PacketSizeCase{47, true, GX_E_INVALID_PARAMETER, 0},
                                           PacketSizeCase{48, true, 0, 0}, PacketSizeCase{1500, false, 0, 1464},
                                           PacketSizeCase{1500, true, 0, 1452},
                                           // Only the low 16 bits carry the size.
                                           PacketSizeCase{0x10000u + 1500, false, 0, 1464},
                                           PacketSizeCase{0x10000u + 20, false, GX_E_INVALID_PARAMETER, 0}));

TEST_F(GvspStreamApi, SecondAllocationIsRefusedUntilFreed) {
    ASSERT_EQ(GvspStreamAllocResources(m_Stream, 2, 100, 52, false), 0u);
    EXPECT_EQ(GvspStreamAllocResources(m_Stream, 2, 100, 52, false), GX_E_NO_RESOURCES);
    EXPECT_EQ(GvspStreamFreeResources(m_Stream), 0u);
    EXPECT_EQ(GvspStreamAllocResources(m_Stream, 2, 100, 52, false), 0u);
}

TEST_F(GvspStreamApi, AttachGrowsThePoolForLargerAndFurtherBuffers) {
    ASSERT_EQ(GvspStreamAllocResources(m_Stream, 2, 100, 52, false), 0u);
    GuardedBuffer a(64, 101, 64), b(64, 100, 64), c(64, 100, 64);
    GVSP_BUFFER_HANDLE h = 0;
    EXPECT_EQ(Attach(b, 100), 1u) << "the first attach gets the highest index";
    EXPECT_EQ(Attach(c, 50), 0u);
    // Larger than the pool was made for, and beyond its count: the pool grows.
    EXPECT_EQ(Attach(a, 101), 2u);
    EXPECT_EQ(GvspStreamDetach(m_Stream, 0), 0u);
    EXPECT_EQ(Attach(c, 10), 0u) << "a free context is taken before the pool grows";
    // Memory the layer would write into must exist, whatever the pool's size.
    EXPECT_EQ(GvspStreamAttach(m_Stream, a.L(), 64, nullptr, 200, a.T(), 64, &a, &h), GX_E_INVALID_PARAMETER);
}

// A buffer attached while a frame is arriving grows the pool: the frame in progress keeps
// what it received, and the new buffer takes a frame larger than any the pool was made for.
TEST_F(GvspStreamApi, PoolGrowsWhileAFrameArrives) {
    ASSERT_EQ(GvspStreamAllocResources(m_Stream, 1, 32, 52, false), 0u);
    GuardedBuffer small(64, 32, 64), large(64, 80, 64);
    ASSERT_EQ(GvspStreamQueue(m_Stream, Attach(small, 32)), 0u);
    SendPackets(1, 2, 0, 1);  // leader and the first payload packet of a 32-byte frame
    ASSERT_EQ(GvspStreamQueue(m_Stream, Attach(large, 80)), 0u);
    SendPackets(1, 2, 2, 3);  // the rest of it
    SendPackets(2, 5, 0, 6);  // an 80-byte frame
    const std::pair<GuardedBuffer*, size_t> expected[] = {{&small, 32}, {&large, 80}};
    for (uint64_t block = 1; block <= 2; ++block) {
        SCOPED_TRACE(block);
        GVSP_RETRIEVED_BUFFER r{};
        ASSERT_EQ(GvspStreamRetrieve(m_Stream, &r), 0u);
        GuardedBuffer& buffer = *expected[block - 1].first;
        const size_t size = expected[block - 1].second;
        EXPECT_EQ(r.UserContext, &buffer);
        EXPECT_EQ(r.BlockId, block);
        EXPECT_EQ(r.CompletionStatus, 0u);
        EXPECT_EQ(r.DataLength, size);
        EXPECT_EQ(r.DataBytesReceived, size);
        size_t wrong = 0;
        for (size_t i = 0; i < size; ++i) wrong += buffer.D()[i] != FrameByte(block, i);
        EXPECT_EQ(wrong, 0u);
        EXPECT_TRUE(buffer.GuardsIntact());
    }
    GvspStreamFreeResources(m_Stream);
}

TEST_F(GvspStreamApi, QueueAndDetachRequireAttachedState) {
    ASSERT_EQ(GvspStreamAllocResources(m_Stream, 2, 100, 52, false), 0u);
    GuardedBuffer b(64, 100, 64);
    const auto h = Attach(b, 100);
    EXPECT_EQ(GvspStreamQueue(m_Stream, h), 0u);
    EXPECT_EQ(GvspStreamQueue(m_Stream, h), GX_STATUS_FALSE);
    EXPECT_EQ(GvspStreamDetach(m_Stream, h), GX_STATUS_FALSE);
    EXPECT_EQ(GvspStreamQueue(m_Stream, 7), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(GvspStreamQueue(m_Stream, 0), GX_STATUS_FALSE) << "a free context is not attached";
}

TEST_F(GvspStreamApi, WaitObjectFollowsCompletedList) {
    ASSERT_EQ(GvspStreamAllocResources(m_Stream, 3, 32, 52, false), 0u);
    WaitObject_t event = CreateWaitObject(0);
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(GvspStreamRegisterEvent(m_Stream, event), 0u);
    GuardedBuffer b1(64, 32, 64), b2(64, 32, 64);
    GvspStreamQueue(m_Stream, Attach(b1, 32));
    GvspStreamQueue(m_Stream, Attach(b2, 32));
    EXPECT_FALSE(WaitObjectIsSignalled(event));
    SendFrame(1);
    EXPECT_TRUE(WaitObjectIsSignalled(event));
    SendFrame(2);
    void* ctx = nullptr;
    uint64_t block = 0;
    GXSTATUS status = 1;
    EXPECT_EQ(GvspStreamGetBuffer(m_Stream, &ctx, nullptr, nullptr, nullptr, &block, &status), 0u);
    EXPECT_EQ(ctx, &b1);
    EXPECT_EQ(block, 1u);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(WaitObjectIsSignalled(event)) << "one buffer still waits";
    EXPECT_EQ(GvspStreamGetBuffer(m_Stream, &ctx, nullptr, nullptr, nullptr, &block, &status), 0u);
    EXPECT_EQ(block, 2u);
    EXPECT_FALSE(WaitObjectIsSignalled(event));
    EXPECT_EQ(GvspStreamGetBuffer(m_Stream, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), GX_STATUS_FALSE);
    EXPECT_FALSE(WaitObjectIsSignalled(event));
    GvspStreamFreeResources(m_Stream);
    CloseWaitObject(event);
}

TEST_F(GvspStreamApi, RegisteringWhileBuffersWaitSignalsAtOnce) {
    ASSERT_EQ(GvspStreamAllocResources(m_Stream, 3, 32, 52, false), 0u);
    GuardedBuffer b(64, 32, 64);
    GvspStreamQueue(m_Stream, Attach(b, 32));
    SendFrame(1);
    WaitObject_t event = CreateWaitObject(0);
    GvspStreamRegisterEvent(m_Stream, event);
    EXPECT_TRUE(WaitObjectIsSignalled(event));
    GvspStreamFreeResources(m_Stream);
    EXPECT_FALSE(WaitObjectIsSignalled(event)) << "freeing resources resets the object";
    CloseWaitObject(event);
}

TEST_F(GvspStreamApi, FlushCompletesEveryQueuedBufferInOrder) {
    ASSERT_EQ(GvspStreamAllocResources(m_Stream, 3, 32, 52, false), 0u);
    WaitObject_t event = CreateWaitObject(0);
    GvspStreamRegisterEvent(m_Stream, event);
    GuardedBuffer b[3] = {{64, 32, 64}, {64, 32, 64}, {64, 32, 64}};
    for (auto& x : b) GvspStreamQueue(m_Stream, Attach(x, 32));
    auto h = MakeHeader(false, 0, 9, GVSP_PACKETFORMAT_LEADER, 0);
    GvspStreamOnNetworkPacket(m_Stream, h.data(), nullptr, 0, nullptr);
    EXPECT_EQ(GvspStreamFlush(m_Stream), 0u);
    EXPECT_TRUE(WaitObjectIsSignalled(event));
    for (auto& x : b) {
        void* ctx = nullptr;
        GXSTATUS status = 0;
        ASSERT_EQ(GvspStreamGetBuffer(m_Stream, &ctx, nullptr, nullptr, nullptr, nullptr, &status), 0u);
        EXPECT_EQ(ctx, &x);
        EXPECT_EQ(status, GX_E_BUFFER_CANCELLED);
    }
    uint32_t total = 0;
    GvspStreamGetCounterBufferTotal(m_Stream, &total);
    EXPECT_EQ(total, 3u);
    GvspStreamFreeResources(m_Stream);
    CloseWaitObject(event);
}

// While the reception is closed packets are only counted; opening it drains what is
// waiting, and a frame that began before the opening (its leader came earlier, only
// its later packets arrive now) takes no buffer: the first one filled is the next frame.
TEST_F(GvspStreamApi, ClosedReceptionDropsAndOpeningWaitsForALeader) {
    ASSERT_EQ(GvspStreamAllocResources(m_Stream, 3, 32, 52, false), 0u);
    GuardedBuffer b[2] = {{64, 32, 64}, {64, 32, 64}};
    for (auto& x : b) GvspStreamQueue(m_Stream, Attach(x, 32));
    ASSERT_EQ(GvspStreamCloseReception(m_Stream), 0u);
    EXPECT_FALSE(GvspStreamIsReceptionOpen(m_Stream));
    SendFrame(1);
    void* ctx = nullptr;
    uint64_t block = 0;
    GXSTATUS status = 0;
    EXPECT_EQ(GvspStreamGetBuffer(m_Stream, &ctx, nullptr, nullptr, nullptr, &block, &status), GX_STATUS_FALSE);
    uint32_t packets = 0, underruns = 0;
    GvspStreamGetCounterPacketsTotal(m_Stream, &packets);
    EXPECT_EQ(packets, 4u) << "dropped packets are still counted";
    // The leader of block 2 arrives while closed, its payload after the opening.
    auto leader = MakeHeader(false, 0, 2, GVSP_PACKETFORMAT_LEADER, 0);
    uint8_t payload[16] = {};
    GvspStreamOnNetworkPacket(m_Stream, leader.data(), payload, sizeof payload, nullptr);
    static unsigned drained = 0;
    drained = 0;
    const uint32_t epoch = GvspStreamReceptionEpoch(m_Stream);
    ASSERT_EQ(GvspStreamOpenReception(
                  m_Stream, [](void*, int64_t*) { return ++drained, 5u; }, nullptr),
              0u);
    EXPECT_EQ(drained, 1u);
    EXPECT_TRUE(GvspStreamIsReceptionOpen(m_Stream));
    EXPECT_NE(GvspStreamReceptionEpoch(m_Stream), epoch);
    for (uint32_t id = 1; id <= 3; ++id) {
        auto h = MakeHeader(false, 0, 2, id == 3 ? GVSP_PACKETFORMAT_TRAILER : GVSP_PACKETFORMAT_PAYLOAD, id);
        GvspStreamOnNetworkPacket(m_Stream, h.data(), payload, sizeof payload, nullptr);
    }
    EXPECT_TRUE(m_Recorder.Requests.empty()) << "no resend for a frame that began before";
    // A datagram received before the opening but handled after it is dropped too.
    auto stale = MakeHeader(false, 0, 3, GVSP_PACKETFORMAT_LEADER, 0);
    GVSP_DATAGRAM d = {stale.data(), stale.size()};
    ASSERT_EQ(GvspStreamOnNetworkBatchFromEpoch(m_Stream, &d, 1, epoch), 0u);
    SendFrame(4);
    EXPECT_EQ(GvspStreamGetBuffer(m_Stream, &ctx, nullptr, nullptr, nullptr, &block, &status), 0u);
    EXPECT_EQ(ctx, &b[0]);
    EXPECT_EQ(block, 4u);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(GvspStreamGetBuffer(m_Stream, &ctx, nullptr, nullptr, nullptr, &block, &status), GX_STATUS_FALSE);
    GvspStreamGetCounterPacketsTotal(m_Stream, &packets);
    EXPECT_EQ(packets, 4u + 1u + 5u + 3u + 1u + 4u);
    GvspStreamGetCounterBufferUnderruns(m_Stream, &underruns);
    EXPECT_EQ(underruns, 0u);
    GvspStreamFreeResources(m_Stream);
}

// A wait that began before an opening returns datagrams from both sides of it: by their
// arrival stamps, those from before (an earlier acquisition's frame) are dropped and the
// frame that came after is kept, the first one filled; a datagram without a stamp is kept.
TEST_F(GvspStreamApi, WaitOvertakenByAnOpeningKeepsOnlyWhatArrivedAfterIt) {
    ASSERT_EQ(GvspStreamAllocResources(m_Stream, 3, 32, 52, false), 0u);
    GuardedBuffer b[2] = {{64, 32, 64}, {64, 32, 64}};
    for (auto& x : b) GvspStreamQueue(m_Stream, Attach(x, 32));
    ASSERT_EQ(GvspStreamCloseReception(m_Stream), 0u);
    const uint32_t epoch = GvspStreamReceptionEpoch(m_Stream);
    // The drain ends at 1000.
    ASSERT_EQ(GvspStreamOpenReception(
                  m_Stream,
                  [](void*, int64_t* end) {
                      *end = 1000;
                      return 0u;
                  },
                  nullptr),
              0u);
    std::vector<std::vector<uint8_t>> packets;
    std::vector<int64_t> arrival;
    auto add = [&](uint64_t block, uint32_t format, uint32_t id, int64_t at) {
        std::vector<uint8_t> d = MakeHeader(false, 0, block, format, id);
        d.resize(d.size() + 16, uint8_t(block));
        packets.push_back(d);
        arrival.push_back(at);
    };
    // Block 5 arrived before the opening (its later packets too), block 6 after it; the
    // trailer of block 6 has no stamp.
    add(5, GVSP_PACKETFORMAT_LEADER, 0, 900);
    add(5, GVSP_PACKETFORMAT_PAYLOAD, 1, 950);
    add(6, GVSP_PACKETFORMAT_LEADER, 0, 1000);
    add(6, GVSP_PACKETFORMAT_PAYLOAD, 1, 1001);
    add(6, GVSP_PACKETFORMAT_PAYLOAD, 2, 1002);
    add(6, GVSP_PACKETFORMAT_TRAILER, 3, -1);
    std::vector<GVSP_DATAGRAM> d;
    for (auto& p : packets) d.push_back({p.data(), p.size()});
    ASSERT_EQ(GvspStreamOnNetworkBatchFromEpoch(m_Stream, d.data(), unsigned(d.size()), epoch, arrival.data()), 0u);
    void* ctx = nullptr;
    uint64_t block = 0;
    GXSTATUS status = 0;
    ASSERT_EQ(GvspStreamGetBuffer(m_Stream, &ctx, nullptr, nullptr, nullptr, &block, &status), 0u);
    EXPECT_EQ(ctx, &b[0]);
    EXPECT_EQ(block, 6u);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(b[0].D()[0], 6u);
    EXPECT_EQ(GvspStreamGetBuffer(m_Stream, &ctx, nullptr, nullptr, nullptr, &block, &status), GX_STATUS_FALSE);
    uint32_t packetsTotal = 0;
    GvspStreamGetCounterPacketsTotal(m_Stream, &packetsTotal);
    EXPECT_EQ(packetsTotal, 6u) << "dropped datagrams are counted";
    GvspStreamFreeResources(m_Stream);
}

TEST_F(GvspStreamApi, ParametersAndTheirLimits) {
    uint32_t v = 0;
    GvspStreamGetEnableResend(m_Stream, &v);
    EXPECT_EQ(v, 1u);
    GvspStreamGetPacketTimeout(m_Stream, &v);
    EXPECT_EQ(v, 40u);
    GvspStreamGetFrameRetention(m_Stream, &v);
    EXPECT_EQ(v, 200u);
    EXPECT_EQ(GvspStreamSetPacketTimeout(m_Stream, 0), 0u);
    GvspStreamGetPacketTimeout(m_Stream, &v);
    EXPECT_EQ(v, 1u) << "a zero packet timeout would ask for resends on every wait";

    GVSP_STREAM* noCallback = nullptr;
    ASSERT_EQ(GvspStreamCreate(nullptr, nullptr, &noCallback), 0u);
    GvspStreamGetEnableResend(noCallback, &v);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(GvspStreamSetEnableResend(noCallback, 1), GX_E_NO_RESOURCES);
    EXPECT_EQ(GvspStreamSetEnableResend(noCallback, 0), 0u);
    GvspStreamDestroy(noCallback);

    EXPECT_EQ(GvspStreamGetPacketTimeout(nullptr, &v), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(GvspStreamGetPacketTimeout(m_Stream, nullptr), GX_E_INVALID_PARAMETER);
}

TEST_F(GvspStreamApi, CountersResetByAllocation) {
    ASSERT_EQ(GvspStreamAllocResources(m_Stream, 1, 32, 52, false), 0u);
    SendFrame(1);  // no buffer queued: an underrun
    GvspStreamOnBadDatagram(m_Stream);
    uint32_t v = 0;
    GvspStreamGetCounterBufferUnderruns(m_Stream, &v);
    EXPECT_EQ(v, 1u);
    GvspStreamGetCounterPacketsTotal(m_Stream, &v);
    EXPECT_EQ(v, 5u);
    GvspStreamGetCounterPacketsFailed(m_Stream, &v);
    EXPECT_EQ(v, 1u);
    GvspStreamFreeResources(m_Stream);
    ASSERT_EQ(GvspStreamAllocResources(m_Stream, 1, 32, 52, false), 0u);
    GvspStreamGetCounterPacketsTotal(m_Stream, &v);
    EXPECT_EQ(v, 0u);
}

TEST_F(GvspStreamApi, TestImageCheck) {
    ASSERT_EQ(GvspStreamAllocResources(m_Stream, 1, 32, 52, false), 0u);
    GvspStreamSetCheckTestimage(m_Stream, 1);
    GuardedBuffer b(64, 32, 64);
    const auto handle = Attach(b, 32);
    GvspStreamQueue(m_Stream, handle);
    EXPECT_EQ(b.D()[31], 3) << "the data area is prefilled";
}

// The receive thread waits no longer than the stream's next deadline: the
// next repeat or the end of the resend budget a packet timeout after each
// request, the retention, or 0 when the oldest frame can go now.
TEST_F(GvspStreamApi, NextDeadlineFollowsRequestsAndRetention) {
    ASSERT_EQ(GvspStreamAllocResources(m_Stream, 2, 48, 52, false), 0u);
    GvspStreamSetPacketTimeout(m_Stream, 40);
    GvspStreamSetFrameRetention(m_Stream, 200);
    GuardedBuffer a(64, 48, 64), b(64, 48, 64);
    ASSERT_EQ(GvspStreamQueue(m_Stream, Attach(a, 48)), 0u);
    ASSERT_EQ(GvspStreamQueue(m_Stream, Attach(b, 48)), 0u);
    uint32_t next = 0;
    EXPECT_EQ(GvspStreamGetNextDeadline(m_Stream, &next), 0u);
    EXPECT_EQ(next, GVSP_NO_DEADLINE);
    EXPECT_EQ(GvspStreamGetNextDeadline(m_Stream, nullptr), GX_E_INVALID_PARAMETER);

    // Block 1: leader, packets 1 and 3 (2 lost, asked for at 1000), trailer.
    uint8_t payload[16] = {};
    auto send = [&](uint64_t block, uint32_t format, uint32_t id) {
        auto h = MakeHeader(false, 0, block, format, id);
        GvspStreamOnNetworkPacket(m_Stream, h.data(), payload, sizeof payload, nullptr);
    };
    send(1, GVSP_PACKETFORMAT_LEADER, 0);
    send(1, GVSP_PACKETFORMAT_PAYLOAD, 1);
    send(1, GVSP_PACKETFORMAT_PAYLOAD, 3);
    send(1, GVSP_PACKETFORMAT_TRAILER, 4);
    ASSERT_EQ(m_Recorder.Requests.size(), 1u);
    GvspStreamGetNextDeadline(m_Stream, &next);
    EXPECT_EQ(next, 41u);
    // Three repeats, each a packet timeout after the one before, then the end.
    for (size_t repeat = 1; repeat <= GVSP_RESEND_REPEATS + 1; ++repeat) {
        m_Clock.Now += 30;
        GvspStreamGetNextDeadline(m_Stream, &next);
        EXPECT_EQ(next, 11u) << repeat;
        m_Clock.Now += 11;
        GvspStreamGetNextDeadline(m_Stream, &next);
        EXPECT_EQ(next, 0u) << repeat;
        GvspStreamCheckDeadlines(m_Stream);
    }
    EXPECT_EQ(m_Recorder.Requests.size(), 1u + GVSP_RESEND_REPEATS);
    GVSP_RETRIEVED_BUFFER r{};
    ASSERT_EQ(GvspStreamRetrieve(m_Stream, &r), 0u);
    EXPECT_EQ(r.BlockId, 1u);
    EXPECT_EQ(r.CompletionStatus, GX_E_INCOMPLETE_BUFFER);

    // Without resend only the retention is left, counted from the last packet.
    GvspStreamSetEnableResend(m_Stream, 0);
    send(2, GVSP_PACKETFORMAT_LEADER, 0);
    m_Clock.Now += 50;
    GvspStreamGetNextDeadline(m_Stream, &next);
    EXPECT_EQ(next, 151u);
}

// Times are compared as differences of a wrapping 32-bit millisecond count: each
// time-out takes up to 2^31 - 1 ms and means that long, a larger one is refused and the
// time in force stays.
TEST_F(GvspStreamApi, TimeoutsUpToTheirMaximumMeanThatLong) {
    const struct {
        const char* name;
        GXSTATUS (*set)(GVSP_STREAM*, uint32_t);
        GXSTATUS (*get)(GVSP_STREAM*, uint32_t*);
        uint32_t initial;
    } parameters[] = {{"packet timeout", GvspStreamSetPacketTimeout, GvspStreamGetPacketTimeout, 40},
                      {"frame retention", GvspStreamSetFrameRetention, GvspStreamGetFrameRetention, 200}};
    for (const auto& p : parameters) {
        SCOPED_TRACE(p.name);
        for (uint32_t value : {0xFFFFFFFFu, 2147483648u}) {
            EXPECT_EQ(p.set(m_Stream, value), GX_E_INVALID_PARAMETER) << value;
            uint32_t v = 0;
            p.get(m_Stream, &v);
            EXPECT_EQ(v, p.initial) << value;
        }
        EXPECT_EQ(p.set(m_Stream, GVSP_MAX_TIMEOUT_MS), 0u);
        uint32_t v = 0;
        p.get(m_Stream, &v);
        EXPECT_EQ(v, GVSP_MAX_TIMEOUT_MS);
    }

    // Both at their maximum: a frame that lost a packet is held, asked for once and waited
    // for, without a deadline falling due meanwhile.
    ASSERT_EQ(GvspStreamAllocResources(m_Stream, 2, 48, 52, false), 0u);
    GuardedBuffer a(64, 48, 64), b(64, 48, 64);
    ASSERT_EQ(GvspStreamQueue(m_Stream, Attach(a, 48)), 0u);
    ASSERT_EQ(GvspStreamQueue(m_Stream, Attach(b, 48)), 0u);
    SendPackets(1, 3, 0, 1);
    SendPackets(1, 3, 3, 4);
    ASSERT_EQ(m_Recorder.Requests.size(), 1u);
    const GVSP_TIMER_TICKCOUNT start = m_Clock.Now;
    for (uint32_t later : {0u, 1u, 1000u, 0x40000000u, GVSP_MAX_TIMEOUT_MS}) {
        SCOPED_TRACE(later);
        m_Clock.Now = start + later;
        uint32_t next = 0;
        GvspStreamGetNextDeadline(m_Stream, &next);
        EXPECT_EQ(next, GVSP_MAX_TIMEOUT_MS - later + 1);
        GvspStreamCheckDeadlines(m_Stream);
        GVSP_RETRIEVED_BUFFER r{};
        EXPECT_EQ(GvspStreamRetrieve(m_Stream, &r), GX_STATUS_FALSE);
        EXPECT_EQ(m_Recorder.Requests.size(), 1u);
    }
    // The lost packet comes: the frame is complete.
    SendPackets(1, 3, 2, 2);
    GVSP_RETRIEVED_BUFFER r{};
    ASSERT_EQ(GvspStreamRetrieve(m_Stream, &r), 0u);
    EXPECT_EQ(r.CompletionStatus, GX_STATUS_SUCCESS);
}

// A frame behind the head whose resends are spent, or whose retention is over, waits for
// the head: until the head's own deadlines or a packet nothing can change, so the receive
// thread is not woken before.
TEST_F(GvspStreamApi, NextDeadlineIsTheHeadsWhileFramesBehindItWait) {
    ASSERT_EQ(GvspStreamAllocResources(m_Stream, 2, 160, 52, false), 0u);
    GvspStreamSetPacketTimeout(m_Stream, 40);
    GvspStreamSetFrameRetention(m_Stream, 200);
    GuardedBuffer a(64, 160, 64), b(64, 160, 64);
    ASSERT_EQ(GvspStreamQueue(m_Stream, Attach(a, 160)), 0u);
    ASSERT_EQ(GvspStreamQueue(m_Stream, Attach(b, 160)), 0u);
    auto requestsFor = [&](uint64_t block) {
        size_t n = 0;
        for (const ResendRequest& q : m_Recorder.Requests) n += q.Block == block;
        return n;
    };
    // Block 1 (ten packets) breaks off after its first packet; block 2 comes whole but
    // for its packet 5. Both are asked for at 1000.
    SendPackets(1, 10, 0, 1);
    SendPackets(2, 10, 0, 4);
    SendPackets(2, 10, 6, 11);
    ASSERT_EQ(requestsFor(1), 1u);
    ASSERT_EQ(requestsFor(2), 1u);
    // Block 1's packets come back one by one, each answer putting its next request off;
    // block 2 gets no answer and spends its repeats.
    uint32_t answered = 1;
    for (GVSP_TIMER_TICKCOUNT t = 1010; t <= 1250; t += 10) {
        m_Clock.Now = t;
        if ((t - 1000) % 30 == 0) ++answered, SendPackets(1, 10, answered, answered);
        GvspStreamCheckDeadlines(m_Stream);
    }
    ASSERT_EQ(answered, 9u);
    ASSERT_EQ(requestsFor(1), 1u);
    ASSERT_EQ(requestsFor(2), 1u + GVSP_RESEND_REPEATS);
    GVSP_RETRIEVED_BUFFER r{};
    ASSERT_EQ(GvspStreamRetrieve(m_Stream, &r), GX_STATUS_FALSE);

    // Block 2's budget and retention are over; the next thing due is block 1's repeat, a
    // packet timeout after its last answer at 1240.
    uint32_t next = 0;
    GvspStreamGetNextDeadline(m_Stream, &next);
    EXPECT_EQ(next, 1240u + 41u - 1250u);
    m_Clock.Now = 1240 + 40;
    GvspStreamCheckDeadlines(m_Stream);
    EXPECT_EQ(requestsFor(1), 1u);
    GvspStreamGetNextDeadline(m_Stream, &next);
    EXPECT_EQ(next, 1u);
    m_Clock.Now = 1240 + 41;
    GvspStreamCheckDeadlines(m_Stream);
    EXPECT_EQ(requestsFor(1), 2u);
    EXPECT_EQ(requestsFor(2), 1u + GVSP_RESEND_REPEATS);

    // The head completes: the spent frame behind it goes in the same pass.
    SendPackets(1, 10, 10, 11);
    ASSERT_EQ(GvspStreamRetrieve(m_Stream, &r), 0u);
    EXPECT_EQ(r.BlockId, 1u);
    EXPECT_EQ(r.CompletionStatus, GX_STATUS_SUCCESS);
    ASSERT_EQ(GvspStreamRetrieve(m_Stream, &r), 0u);
    EXPECT_EQ(r.BlockId, 2u);
    EXPECT_EQ(r.CompletionStatus, GX_E_INCOMPLETE_BUFFER);
}

TEST(GvspHeader, DecodesBothForms) {
    auto s = MakeHeader(false, 0x0100, 0xBEEF, GVSP_PACKETFORMAT_PAYLOAD, 0x123456);
    auto h = GvspDecodeHeader(s.data(), false);
    EXPECT_EQ(h.Status, 0x0100);
    EXPECT_FALSE(h.ExtendedId);
    EXPECT_EQ(h.Format, 3u);
    EXPECT_EQ(h.BlockId, 0xBEEFu);
    EXPECT_EQ(h.PacketId, 0x123456u);
    auto e = MakeHeader(true, 0, 0x0123456789ABCDEFull, GVSP_PACKETFORMAT_TRAILER, 0x01000000);
    h = GvspDecodeHeader(e.data(), true);
    EXPECT_TRUE(h.ExtendedId);
    EXPECT_EQ(h.Format, 2u);
    EXPECT_EQ(h.BlockId, 0x0123456789ABCDEFull);
    EXPECT_EQ(h.PacketId, 0x01000000u);
}

TEST(GvspBlockIds, WrapAndDistance) {
    EXPECT_EQ(GvspNextBlockId(65535, false), 1u);
    EXPECT_EQ(GvspNextBlockId(7, false), 8u);
    EXPECT_EQ(GvspNextBlockId(65535, true), 65536u);
    EXPECT_GT(GvspBlockDistance(1, 65535, false), 0);
    EXPECT_LT(GvspBlockDistance(65535, 1, false), 0);
    EXPECT_LT(GvspBlockDistance(65535, 65536, true), 0);
}

TEST(GvspReceiveMap, MarksEachIdOnceWithinLength) {
    GVSP_RECEIVE_MAP map;
    ASSERT_TRUE(GvspReceiveMapCreate(map, 40));
    EXPECT_TRUE(GvspReceiveMapMark(map, 40));
    EXPECT_FALSE(GvspReceiveMapMark(map, 40));
    EXPECT_FALSE(GvspReceiveMapMark(map, 41));
    EXPECT_TRUE(GvspReceiveMapMark(map, 31));
    EXPECT_TRUE(GvspReceiveMapIsSet(map, 31));
    GvspReceiveMapReset(map);
    EXPECT_FALSE(GvspReceiveMapIsSet(map, 31));
    EXPECT_TRUE(GvspReceiveMapMark(map, 31));
}

TEST(GvspReceiveWindow, RecordsGapsAndIgnoresOldPackets) {
    GVSP_RECEIVE_WINDOW w{};
    GvspReceiveWindowInit(w);
    EXPECT_TRUE(GvspReceiveWindowOnPacket(w, 7, 0, GVSP_PACKETFORMAT_LEADER));
    EXPECT_TRUE(GvspReceiveWindowOnPacket(w, 7, 1, GVSP_PACKETFORMAT_PAYLOAD));
    EXPECT_EQ(w.Lost.ExpectedBlockId, 0u);
    EXPECT_TRUE(GvspReceiveWindowOnPacket(w, 7, 4, GVSP_PACKETFORMAT_PAYLOAD));
    EXPECT_EQ(w.Lost.ExpectedBlockId, 7u);
    EXPECT_EQ(w.Lost.ExpectedPacketId, 2u);
    EXPECT_EQ(w.Lost.EncounteredPacketId, 4u);
    w.Lost.ExpectedBlockId = 0;
    EXPECT_FALSE(GvspReceiveWindowOnPacket(w, 7, 2, GVSP_PACKETFORMAT_PAYLOAD));
    EXPECT_EQ(w.Lost.ExpectedBlockId, 0u);
    EXPECT_TRUE(GvspReceiveWindowOnPacket(w, 7, 5, GVSP_PACKETFORMAT_TRAILER));
    EXPECT_EQ(w.Expected.BlockId, 8u);
    EXPECT_EQ(w.Expected.PacketId, 0u);
}
}  // namespace

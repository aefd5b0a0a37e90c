// The socket stream grabber over the loopback interface: frames arrive
// bit-exact at every packet size a datagram can carry, lost packets are asked
// for and repaired, foreign and oversized datagrams are refused,
// FreeResources stops promptly (also when the socket refuses its receive
// time-out), and the parameter helper maps the generic properties.

#include "CStreamGrabberSocket.h"
#include "LoopbackCamera.h"
#include "StreamParamHelper.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>

#include <sys/syscall.h>

using namespace gvsptest;

namespace {
// While set, the process's sockets refuse a receive time-out (SO_RCVTIMEO),
// as a system without it would.
std::atomic<bool> g_RefuseReceiveTimeout{false};
std::atomic<uint32_t> g_ReceiveTimeoutsRefused{0};
}  // namespace

extern "C" int setsockopt(int fd, int level, int name, const void* value, socklen_t length) noexcept {
    if (level == SOL_SOCKET && name == SO_RCVTIMEO && g_RefuseReceiveTimeout.load()) {
        ++g_ReceiveTimeoutsRefused;
        errno = ENOPROTOOPT;
        return -1;
    }
    return static_cast<int>(syscall(SYS_setsockopt, fd, level, name, value, length));
}

namespace {
constexpr uint32_t kPacketSize = 1500;  // 1464 payload bytes
constexpr uint32_t kSlot = 1464;
constexpr size_t kFrame = 100000;

class GrabberFixture : public ::testing::Test {
protected:
    void SetUp() override {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const sockaddr_in cameraAddr = m_Camera.Address();
        ASSERT_EQ(
            Gx::StreamGrabber::Create(Gx::StreamGrabber::Socket, 0, reinterpret_cast<const sockaddr*>(&cameraAddr),
                                      reinterpret_cast<const sockaddr*>(&local), nullptr, &m_Grabber),
            0u);
        sockaddr_in bound{};
        ASSERT_EQ(m_Grabber->GetAddress(reinterpret_cast<sockaddr*>(&bound)), 0u);
        EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
        EXPECT_NE(bound.sin_port, 0);
        m_Camera.SetDestination(bound);
        const uint32_t kib = 4096;
        m_Grabber->SetProperty(STREAMGRABBER_SOCKET_PARAMETER_SOCKET_BUFFER_SIZE, &kib, 4);
        m_Event = CreateWaitObject(0);
    }
    void TearDown() override {
        if (m_Grabber) {
            for (auto* h : m_Handles) h->Detach();
            m_Grabber->Destroy();
        }
        CloseWaitObject(m_Event);
    }

    void Allocate(uint32_t buffers, size_t frame = kFrame, uint32_t packetSize = kPacketSize) {
        ASSERT_EQ(m_Grabber->AllocResources(buffers, frame, packetSize, 0, false), 0u);
        ASSERT_EQ(m_Grabber->RegisterWaitObject(m_Event), 0u);
        m_FrameSize = frame;
        m_Data.assign(buffers, std::vector<uint8_t>(frame));
        m_Leader.assign(buffers, std::vector<uint8_t>(568));
        m_Trailer.assign(buffers, std::vector<uint8_t>(568));
        m_Handles.clear();
        for (uintptr_t i = 0; i < buffers; ++i) {
            Gx::StreamGrabber::AttachedBuffer* h = nullptr;
            ASSERT_EQ(m_Grabber->AttachBuffer(m_Leader[i].data(), 568, m_Data[i].data(), frame, m_Trailer[i].data(),
                                              568, reinterpret_cast<void*>(i), &h),
                      0u);
            m_Handles.push_back(h);
            ASSERT_EQ(h->Queue(), 0u);
        }
    }

    // Waits for the next completed buffer; false after 2 s without one.
    bool Next(size_t* pIndex, Gx::StreamGrabber::AcquisitionResult* pResult, size_t* pReceived = nullptr) {
        for (int i = 0; i < 2; ++i) {
            void* ctx = nullptr;
            if (m_Grabber->RetrieveBuffer(&ctx, pResult) == 0) {
                *pIndex = reinterpret_cast<uintptr_t>(ctx);
                if (pReceived) *pReceived = pResult->DataFilled;
                return true;
            }
            WaitExWaitObjectWithTimeout(m_Event, 2000, 0);
        }
        return false;
    }

    bool FrameIsExact(size_t index, uint64_t block) const {
        for (size_t i = 0; i < m_FrameSize; ++i)
            if (m_Data[index][i] != FrameByte(block, i)) return false;
        return true;
    }

    uint32_t Counter(uint32_t id) {
        uint32_t v = 0;
        m_Grabber->GetProperty(id, &v, 4, nullptr);
        return v;
    }

    LoopbackCamera m_Camera;
    Gx::StreamGrabber* m_Grabber = nullptr;
    WaitObject_t m_Event = nullptr;
    std::vector<Gx::StreamGrabber::AttachedBuffer*> m_Handles;
    std::vector<std::vector<uint8_t>> m_Data, m_Leader, m_Trailer;
    size_t m_FrameSize = kFrame;
};

TEST_F(GrabberFixture, FramesArriveBitExactAndInOrder) {
    Allocate(4);
    for (uint64_t block = 1; block <= 20; ++block) {
        m_Camera.SendFrame(block, kFrame, kSlot);
        size_t index = 0;
        Gx::StreamGrabber::AcquisitionResult r{};
        ASSERT_TRUE(Next(&index, &r)) << "block " << block;
        EXPECT_EQ(r.CompletionStatus, 0u);
        EXPECT_EQ(r.BlockId, block);
        EXPECT_EQ(r.DataLength, kFrame);
        EXPECT_TRUE(FrameIsExact(index, block));
        ASSERT_EQ(m_Handles[index]->Queue(), 0u);
    }
    EXPECT_EQ(Counter(STREAMGRABBER_SOCKET_PARAMETER_COUNTER_BUFFER_TOTAL), 20u);
    EXPECT_EQ(Counter(STREAMGRABBER_SOCKET_PARAMETER_COUNTER_BUFFER_FAILED), 0u);
}

TEST_F(GrabberFixture, LostPacketsAreRequestedAndRepaired) {
    Allocate(4);
    m_Camera.SendFrame(1, kFrame, kSlot, {5, 6, 7});
    size_t index = 0;
    Gx::StreamGrabber::AcquisitionResult r{};
    ASSERT_TRUE(Next(&index, &r));
    EXPECT_EQ(r.CompletionStatus, 0u);
    EXPECT_TRUE(FrameIsExact(index, 1));
    EXPECT_GE(m_Camera.ResendRequests(), 1u);
    const auto cmd = m_Camera.LastResendCommand();
    ASSERT_EQ(cmd.size(), 20u);
    EXPECT_EQ(cmd[11], 1);               // block id
    EXPECT_EQ(cmd[15], 5);               // first packet
    EXPECT_EQ(cmd[19], 7);               // last packet
    EXPECT_NE(cmd[6] << 8 | cmd[7], 0);  // request id
}

TEST_F(GrabberFixture, LostTrailerAtEndOfStreamFoundByTimeout) {
    Allocate(2);
    const uint32_t n = uint32_t((kFrame + kSlot - 1) / kSlot);
    m_Camera.SendFrame(1, kFrame, kSlot, {n + 1});
    size_t index = 0;
    Gx::StreamGrabber::AcquisitionResult r{};
    ASSERT_TRUE(Next(&index, &r));
    EXPECT_EQ(r.CompletionStatus, 0u) << "the packet timeout asks for the trailer";
}

TEST_F(GrabberFixture, PacketTimeoutRunsWhileStrayDatagramsKeepTheSocketBusy) {
    // A datagram too short for GVSP from the camera every 2 ms: the socket is
    // never idle for a packet timeout, yet the lost trailer is asked for
    // while they keep coming, not only once they stop.
    Allocate(2);
    const uint32_t n = uint32_t((kFrame + kSlot - 1) / kSlot);
    std::atomic<bool> stop{false}, strayRunning{true};
    std::thread stray([&] {
        const std::vector<uint8_t> junk(4, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!stop && std::chrono::steady_clock::now() < end) {
            m_Camera.SendRaw(junk);
            usleep(2000);
        }
        strayRunning = false;
    });
    m_Camera.SendFrame(1, kFrame, kSlot, {n + 1});
    size_t index = 0;
    Gx::StreamGrabber::AcquisitionResult r{};
    const bool got = Next(&index, &r);
    const bool whileStray = strayRunning;
    stop = true;
    stray.join();
    ASSERT_TRUE(got);
    EXPECT_TRUE(whileStray) << "the deadline waited for an idle socket";
    EXPECT_EQ(r.CompletionStatus, 0u);
    EXPECT_TRUE(FrameIsExact(index, 1));
}

TEST_F(GrabberFixture, ReorderedAndLostPacketsLandExactly) {
    // Out-of-order and missing packets break the grabber's prediction of
    // where the next payload goes; every frame still arrives bit-exact.
    Allocate(4);
    const uint32_t n = uint32_t((kFrame + kSlot - 1) / kSlot);
    for (uint64_t block = 1; block <= 6; ++block) {
        std::vector<uint32_t> skip = {uint32_t(block + 2), uint32_t(block + 3)};
        m_Camera.SendFrame(block, kFrame, kSlot, skip);
        // The skipped ones late and swapped, then the trailer again (a duplicate).
        m_Camera.Resend(block, block + 3);
        m_Camera.Resend(block, block + 2);
        m_Camera.Resend(block, n + 1);
        size_t index = 0, received = 0;
        Gx::StreamGrabber::AcquisitionResult r{};
        ASSERT_TRUE(Next(&index, &r, &received)) << "block " << block;
        EXPECT_EQ(r.CompletionStatus, 0u);
        EXPECT_EQ(r.BlockId, block);
        EXPECT_EQ(received, kFrame);
        EXPECT_TRUE(FrameIsExact(index, block));
        ASSERT_EQ(m_Handles[index]->Queue(), 0u);
    }
}

// Every packet size up to the largest datagram: datagrams longer than 16 KiB
// arrive reordered, lost and duplicated while the receiver predicts their
// places, and every frame arrives bit-exact.
class LargePackets : public GrabberFixture, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(LargePackets, ReorderedLostAndDuplicatedPacketsLandBitExact) {
    const uint32_t packetSize = GetParam();
    const uint32_t slot = packetSize - 36;
    const size_t frame = size_t(slot) * 6 + slot / 3;  // 7 payload packets, the last one short
    Allocate(4, frame, packetSize);
    // A long packet timeout keeps the frame in progress (its packets
    // predicted) across the pause below; a longer retention lets a slow
    // machine finish the frame.
    const uint32_t timeout = 200, retention = 2000;
    ASSERT_EQ(m_Grabber->SetProperty(STREAMGRABBER_SOCKET_PARAMETER_PACKET_TIMEOUT_MS, &timeout, 4), 0u);
    ASSERT_EQ(m_Grabber->SetProperty(STREAMGRABBER_SOCKET_PARAMETER_FRAME_RETENTION_MS, &retention, 4), 0u);
    for (uint64_t block = 1; block <= 3; ++block) {
        m_Camera.CacheFrame(block, frame, slot);
        m_Camera.SendCached(block, {0, 1});
        usleep(20000);  // leader and packet 1 taken: packets 2... are now predicted
        // 3 before 2, 2 twice, 5 lost (asked for again), the trailer twice.
        m_Camera.SendCached(block, {3, 2, 2, 4, 6, 7, 8, 8});
        size_t index = 0, received = 0;
        Gx::StreamGrabber::AcquisitionResult r{};
        ASSERT_TRUE(Next(&index, &r, &received)) << "block " << block;
        EXPECT_EQ(r.CompletionStatus, 0u) << "block " << block;
        EXPECT_EQ(r.BlockId, block);
        EXPECT_EQ(received, frame);
        EXPECT_TRUE(FrameIsExact(index, block)) << "block " << block;
        ASSERT_EQ(m_Handles[index]->Queue(), 0u);
    }
    auto* socketGrabber = dynamic_cast<GxImp::CStreamGrabberSocket*>(m_Grabber);
    ASSERT_NE(socketGrabber, nullptr);
    EXPECT_EQ(socketGrabber->OversizeDatagrams(), 0u) << "datagrams of the configured size refused";
    EXPECT_GE(m_Camera.ResendRequests(), 3u);
}

INSTANTIATE_TEST_SUITE_P(PacketSizes, LargePackets, ::testing::Values(9000u, 16412u, 16413u, 20036u, 65000u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "PacketSize" + std::to_string(info.param);
                         });

// The socket refuses the receive time-out for as long as this lives; at the
// end a datagram wakes a receive that blocks regardless.
class RefusedReceiveTimeout {
public:
    explicit RefusedReceiveTimeout(LoopbackCamera& camera) : m_Camera(camera) { g_RefuseReceiveTimeout = true; }
    ~RefusedReceiveTimeout() { Release(); }
    void Release() {
        if (!g_RefuseReceiveTimeout.exchange(false)) return;
        m_Camera.SendRaw(std::vector<uint8_t>(4, 0));  // too short for GVSP: ignored
    }

private:
    LoopbackCamera& m_Camera;
};

TEST_F(GrabberFixture, WithoutTheReceiveTimeoutFreeResourcesReturnsPromptlyOnASilentCamera) {
    RefusedReceiveTimeout refused(m_Camera);
    const uint32_t before = g_ReceiveTimeoutsRefused.load();
    Allocate(2);
    usleep(100000);  // the receive thread waits for the silent camera
    EXPECT_GT(g_ReceiveTimeoutsRefused.load(), before) << "the receive time-out was never asked for";
    auto freed = std::async(std::launch::async, [this] { return m_Grabber->FreeResources(); });
    const bool prompt = freed.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    refused.Release();
    EXPECT_EQ(freed.get(), 0u);
    EXPECT_TRUE(prompt) << "the receive thread waited for a datagram without bound";
}

TEST_F(GrabberFixture, WithoutTheReceiveTimeoutALostTrailerIsStillAskedFor) {
    // No datagram follows the last payload packet: only a bounded wait lets
    // the packet timeout notice the missing trailer.
    RefusedReceiveTimeout refused(m_Camera);
    Allocate(2);
    const uint32_t n = uint32_t((kFrame + kSlot - 1) / kSlot);
    m_Camera.SendFrame(1, kFrame, kSlot, {n + 1});
    size_t index = 0;
    Gx::StreamGrabber::AcquisitionResult r{};
    const bool got = Next(&index, &r);
    refused.Release();
    ASSERT_TRUE(got) << "the lost trailer was never asked for";
    EXPECT_EQ(r.CompletionStatus, 0u);
    EXPECT_TRUE(FrameIsExact(index, 1));
}

TEST_F(GrabberFixture, IncompleteFrameReportsTheBytesItReceived) {
    Allocate(2);
    const uint32_t off = 0;
    m_Grabber->SetProperty(STREAMGRABBER_SOCKET_PARAMETER_ENABLE_RESEND, &off, 4);
    m_Camera.SendFrame(1, kFrame, kSlot, {3, 4});
    size_t index = 0, received = 0;
    Gx::StreamGrabber::AcquisitionResult r{};
    ASSERT_TRUE(Next(&index, &r, &received));
    EXPECT_EQ(r.CompletionStatus, GX_E_INCOMPLETE_BUFFER);
    EXPECT_EQ(r.BlockId, 1u);
    EXPECT_EQ(r.LeaderLength, 8u);
    EXPECT_EQ(r.DataLength, kFrame);
    EXPECT_EQ(received, kFrame - 2 * kSlot);
}

TEST_F(GrabberFixture, ForeignAndOversizedDatagramsAreRefused) {
    Allocate(2);
    LoopbackCamera intruder("127.0.0.2");
    sockaddr_in to{};
    m_Grabber->GetAddress(reinterpret_cast<sockaddr*>(&to));
    intruder.SetDestination(to);
    // A complete frame of a different content from a foreign source first.
    intruder.SendFrame(1, kFrame, kSlot);
    std::vector<uint8_t> huge = MakeHeader(false, 0, 1, GVSP_PACKETFORMAT_PAYLOAD, 1);
    huge.resize(20000, 0xEE);
    m_Camera.SendRaw(huge);
    m_Camera.SendFrame(1, kFrame, kSlot);
    size_t index = 0;
    Gx::StreamGrabber::AcquisitionResult r{};
    ASSERT_TRUE(Next(&index, &r));
    EXPECT_EQ(r.CompletionStatus, 0u);
    EXPECT_TRUE(FrameIsExact(index, 1));
    auto* socketGrabber = dynamic_cast<GxImp::CStreamGrabberSocket*>(m_Grabber);
    ASSERT_NE(socketGrabber, nullptr);
    EXPECT_GT(socketGrabber->ForeignDatagrams(), 0u);
    EXPECT_EQ(socketGrabber->OversizeDatagrams(), 1u);
    EXPECT_EQ(Counter(STREAMGRABBER_SOCKET_PARAMETER_COUNTER_PACKETS_FAILED), 1u);
}

TEST_F(GrabberFixture, FreeResourcesWhileStreamingIsPromptAndHandsEveryBufferBackOnce) {
    Allocate(4);
    std::atomic<bool> stop{false};
    std::thread camera([&] {
        for (uint64_t block = 1; !stop; block = block % 65535 + 1) m_Camera.SendFrame(block, kFrame, kSlot);
    });
    // Consume a while, then stop consuming and flush: every buffer comes back
    // exactly once, complete, incomplete or cancelled.
    std::multiset<size_t> inHand;
    for (int frames = 0; frames < 30;) {
        size_t index = 0;
        Gx::StreamGrabber::AcquisitionResult r{};
        ASSERT_TRUE(Next(&index, &r));
        if (r.CompletionStatus == 0) {
            ++frames;
            EXPECT_TRUE(FrameIsExact(index, r.BlockId));
        }
        ASSERT_EQ(m_Handles[index]->Queue(), 0u);
    }
    ASSERT_EQ(m_Grabber->Flush(), 0u);
    void* ctx = nullptr;
    Gx::StreamGrabber::AcquisitionResult r{};
    while (m_Grabber->RetrieveBuffer(&ctx, &r) == 0) inHand.insert(reinterpret_cast<uintptr_t>(ctx));
    EXPECT_EQ(inHand.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(inHand.count(i), 1u);
    for (size_t i = 0; i < 4; ++i) ASSERT_EQ(m_Handles[i]->Queue(), 0u);  // the camera keeps filling them

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_Grabber->FreeResources(), 0u);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::milliseconds(250));
    stop = true;
    camera.join();

    uint64_t thread = 1;
    m_Grabber->GetProperty(STREAMGRABBER_SOCKET_PARAMETER_GET_RECVTHREAD_ID, &thread, 8, nullptr);
    EXPECT_EQ(thread, 0u);
    // Handles of the freed generation can no longer be queued; detaching
    // them only deletes them.
    EXPECT_EQ(m_Handles[0]->Queue(), GX_E_INVALID_PARAMETER);
    for (auto* h : m_Handles) EXPECT_EQ(h->Detach(), 0u);
    m_Handles.clear();
    // A new allocation streams again. Datagrams of the old acquisition may
    // still wait in the socket and end incomplete first.
    Allocate(2);
    bool complete = false;
    for (uint64_t block = 1000; block < 1020 && !complete; ++block) {
        m_Camera.SendFrame(block, kFrame, kSlot);
        size_t index = 0;
        ASSERT_TRUE(Next(&index, &r));
        complete = r.CompletionStatus == 0 && FrameIsExact(index, r.BlockId);
        ASSERT_EQ(m_Handles[index]->Queue(), 0u);
    }
    EXPECT_TRUE(complete);
}

TEST_F(GrabberFixture, PropertiesAndTheirLimits) {
    uint64_t thread = 1;
    EXPECT_EQ(m_Grabber->GetProperty(STREAMGRABBER_SOCKET_PARAMETER_GET_RECVTHREAD_ID, &thread, 4, nullptr),
              GX_E_INVALID_PARAMETER);
    EXPECT_EQ(m_Grabber->GetProperty(STREAMGRABBER_SOCKET_PARAMETER_GET_RECVTHREAD_ID, &thread, 8, nullptr), 0u);
    EXPECT_EQ(thread, 0u);
    uint32_t v = 0;
    EXPECT_EQ(m_Grabber->SetProperty(STREAMGRABBER_SOCKET_PARAMETER_PACKET_TIMEOUT_MS, &v, 4), 0u);
    EXPECT_EQ(m_Grabber->GetProperty(STREAMGRABBER_SOCKET_PARAMETER_PACKET_TIMEOUT_MS, &v, 4, nullptr), 0u);
    EXPECT_EQ(v, 1u);
    // Times past 2^31 - 1 ms are refused, whoever sets them; the time in force stays.
    for (uint32_t id :
         {STREAMGRABBER_SOCKET_PARAMETER_PACKET_TIMEOUT_MS, STREAMGRABBER_SOCKET_PARAMETER_FRAME_RETENTION_MS}) {
        uint32_t before = 0;
        EXPECT_EQ(m_Grabber->GetProperty(id, &before, 4, nullptr), 0u);
        for (uint32_t refused : {0x80000000u, 0xFFFFFFFFu}) {
            EXPECT_EQ(m_Grabber->SetProperty(id, &refused, 4), GX_E_INVALID_PARAMETER) << id << " " << refused;
            EXPECT_EQ(m_Grabber->GetProperty(id, &v, 4, nullptr), 0u);
            EXPECT_EQ(v, before) << id;
        }
    }
    v = 0xFFFFFFFFu;  // would overflow when shifted to bytes
    EXPECT_EQ(m_Grabber->SetProperty(STREAMGRABBER_SOCKET_PARAMETER_SOCKET_BUFFER_SIZE, &v, 4), 0u);
    EXPECT_EQ(m_Grabber->GetProperty(STREAMGRABBER_SOCKET_PARAMETER_SOCKET_BUFFER_SIZE, &v, 4, nullptr), 0u);
    EXPECT_GT(v, 0u);
    // The reception is open from the start and can be closed and opened again.
    EXPECT_EQ(m_Grabber->GetProperty(STREAMGRABBER_SOCKET_PARAMETER_RECEPTION, &v, 4, nullptr), 0u);
    EXPECT_EQ(v, 1u);
    for (uint32_t open : {0u, 1u}) {
        EXPECT_EQ(m_Grabber->SetProperty(STREAMGRABBER_SOCKET_PARAMETER_RECEPTION, &open, 4), 0u);
        EXPECT_EQ(m_Grabber->GetProperty(STREAMGRABBER_SOCKET_PARAMETER_RECEPTION, &v, 4, nullptr), 0u);
        EXPECT_EQ(v, open);
    }
    v = 0;
    EXPECT_EQ(m_Grabber->SetProperty(13, &v, 4), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(m_Grabber->GetProperty(13, &v, 4, nullptr), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(m_Grabber->SetProperty(STREAMGRABBER_SOCKET_PARAMETER_COUNTER_BUFFER_TOTAL, &v, 4),
              GX_E_INVALID_PARAMETER);
}

TEST_F(GrabberFixture, ParamHelperMapsSocketProperties) {
    Gx::StreamParamHelper* helper = nullptr;
    EXPECT_EQ(Gx::StreamParamHelper::Create(nullptr, &helper), GX_E_GEV_INVALID_PARAMETER);
    ASSERT_EQ(Gx::StreamParamHelper::Create(m_Grabber, &helper), 0u);
    EXPECT_EQ(helper->SetStreamProperty(Gx::StreamParamHelper::StreamProperty_MaximumNumberResendRequestsPerPacket, 0),
              GX_E_GEV_NOT_IMPLEMENTED);
    uint32_t v = 0;
    EXPECT_EQ(helper->GetStreamProperty(Gx::StreamParamHelper::StreamProperty_EnableResend, &v), 0u);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(helper->SetStreamProperty(Gx::StreamParamHelper::StreamProperty_FrameRetentionMs, 321), 0u);
    uint64_t wide = 0;
    EXPECT_EQ(helper->GetStreamProperty(Gx::StreamParamHelper::StreamProperty_FrameRetentionMs, &wide), 0u);
    EXPECT_EQ(wide, 321u);
    EXPECT_EQ(helper->GetStreamProperty(Gx::StreamParamHelper::StreamProperty_StatisticTotalPacketCount, &wide), 0u);
    EXPECT_EQ(helper->GetStreamProperty(Gx::StreamParamHelper::StreamProperty_ResendResponseTimeoutInMilliseconds, &v),
              GX_E_GEV_NOT_IMPLEMENTED);
    EXPECT_EQ(
        helper->GetStreamProperty(Gx::StreamParamHelper::StreamProperty_EnableResend, static_cast<uint32_t*>(nullptr)),
        GX_E_INVALID_PARAMETER);
    helper->SetStream(nullptr);
    EXPECT_EQ(helper->GetStreamProperty(Gx::StreamParamHelper::StreamProperty_EnableResend, &v),
              GX_E_INVALID_PARAMETER);
    helper->Destroy();
}

TEST(StreamGrabberFactory, OnlyTheSocketTypeExists) {
    Gx::StreamGrabber* g = nullptr;
    EXPECT_EQ(Gx::StreamGrabber::IsTypeAvailable(Gx::StreamGrabber::Socket, nullptr, nullptr), 0u);
    EXPECT_EQ(Gx::StreamGrabber::IsTypeAvailable(Gx::StreamGrabber::NdisImAccelerator, nullptr, nullptr),
              GX_E_NO_STREAM_GRABBER);
    EXPECT_EQ(Gx::StreamGrabber::Create(Gx::StreamGrabber::Intel8254xAccelerator, 0, nullptr, nullptr, nullptr, &g),
              GX_E_NO_STREAM_GRABBER);
    EXPECT_EQ(g, nullptr);
}

TEST(PacketResendCommand, StandardAndExtendedForms) {
    auto s = GxImp::CStreamGrabberSocket::BuildResendCommand(0, 0x1234, false, 5, 9);
    ASSERT_EQ(s.size(), 20u);
    const std::vector<uint8_t> head = {0x42, 0x00, 0x00, 0x40, 0x00, 0x0C};
    const std::vector<uint8_t> tail = {0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x09};
    EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.begin() + 6), head);
    EXPECT_EQ(std::vector<uint8_t>(s.begin() + 8, s.end()), tail);
    // The rest of the block in the standard form is 0x00FFFFFF.
    s = GxImp::CStreamGrabberSocket::BuildResendCommand(3, 0x51234, false, 7, 0xFFFFFFFFu);
    EXPECT_EQ(s[9], 3);
    EXPECT_EQ(s[10], 0x12);
    EXPECT_EQ(s[16], 0x00);
    EXPECT_EQ(s[17], 0xFF);
    auto e = GxImp::CStreamGrabberSocket::BuildResendCommand(1, 0x0102030405060708ull, true, 5, 0xFFFFFFFFu);
    ASSERT_EQ(e.size(), 28u);
    EXPECT_EQ(e[1], 0x10);
    EXPECT_EQ(e[5], 20);
    EXPECT_EQ(e[9], 1);
    EXPECT_EQ(e[15], 5);
    EXPECT_EQ(e[16], 0xFF);
    EXPECT_EQ(e[20], 0x01);
    EXPECT_EQ(e[27], 0x08);
}

TEST(PacketResendCommand, RequestIdsNeverZeroAcrossTheWrap) {
    uint32_t zeros = 0;
    for (int i = 0; i < 70000; ++i) {
        const auto c = GxImp::CStreamGrabberSocket::BuildResendCommand(0, 1, false, 1, 1);
        zeros += c[6] == 0 && c[7] == 0;
    }
    EXPECT_EQ(zeros, 0u);
}
}  // namespace

// Batch reception without a socket: a fake receiver lays datagrams out as the
// kernel does for the placements the stream predicts (header in its own area,
// payload straight into the frame buffer, the rest behind the header), so the
// in-place path, the copy fallback after a wrong prediction, the deadlines
// checked on every pass and what a retrieved buffer reports can be checked
// bit-exact with a manual clock.

#include "GvspTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

using namespace gvsptest;

namespace {
constexpr uint32_t kSlot = 16;
constexpr size_t kFrame = 160;  // 10 payload packets
constexpr size_t kArea = 256;   // the fake receiver's area per datagram
constexpr uint32_t kBuffers = 3;

std::vector<uint8_t> Datagram(uint64_t block, uint32_t format, uint32_t id, size_t frame = kFrame,
                              uint16_t status = 0) {
    std::vector<uint8_t> d = MakeHeader(false, status, block, format, id);
    if (format == GVSP_PACKETFORMAT_PAYLOAD) {
        const size_t off = size_t(id - 1) * kSlot;
        for (size_t i = off; i < std::min(frame, off + kSlot); ++i) d.push_back(FrameByte(block, i));
    } else
        d.resize(d.size() + 8, uint8_t(0x30 + id));
    return d;
}

class FakeReceiver {
public:
    std::deque<std::vector<uint8_t>> Pending;
    // Placements offered per call, for the checks on prediction.
    std::vector<std::vector<GVSP_PLACEMENT>> Offered;
    unsigned Placed = 0;  // datagrams whose payload went to a placement

    static unsigned Receive(const GVSP_PLACEMENT* placements, GVSP_DATAGRAM* datagrams, unsigned count, void* ctx) {
        auto* self = static_cast<FakeReceiver*>(ctx);
        self->Offered.emplace_back(placements, placements + count);
        unsigned n = 0;
        for (; n < count && !self->Pending.empty(); ++n) {
            const std::vector<uint8_t> d = self->Pending.front();
            self->Pending.pop_front();
            uint8_t* area = self->m_Areas[n].data();
            std::fill(area, area + kArea, 0xCC);
            const size_t header = GVSP_HEADER_SIZE_STANDARD;
            const size_t head = std::min(d.size(), header);
            std::copy(d.begin(), d.begin() + head, area);
            size_t done = head;
            if (placements[n].pPlace && d.size() > header) {
                const size_t m = std::min(d.size() - header, placements[n].Capacity);
                std::copy(d.begin() + header, d.begin() + header + m, placements[n].pPlace);
                done += m;
                ++self->Placed;
            }
            // The rest at its own offset in the datagram.
            std::copy(d.begin() + done, d.end(), area + done);
            datagrams[n] = {area, d.size()};
        }
        return n;
    }

private:
    std::vector<std::vector<uint8_t>> m_Areas{GVSP_MAX_BATCH, std::vector<uint8_t>(kArea)};
};

class GvspBatch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GvspStreamCreate(&m_Recorder, &Recorder::OnResend, &m_Stream), 0u);
        GvspStreamSetTickSource(m_Stream, &Clock::Tick, &m_Clock);
        ASSERT_EQ(GvspStreamAllocResources(m_Stream, kBuffers, kFrame, kSlot + 36, false), 0u);
        for (uint32_t i = 0; i < kBuffers; ++i) {
            m_Buffers.push_back(std::make_unique<GuardedBuffer>(64, kFrame, 64));
            GuardedBuffer& g = *m_Buffers.back();
            GVSP_BUFFER_HANDLE h = 0;
            ASSERT_EQ(GvspStreamAttach(m_Stream, g.L(), 64, g.D(), kFrame, g.T(), 64,
                                       reinterpret_cast<void*>(uintptr_t(i)), &h),
                      0u);
            m_Handles.push_back(h);
            ASSERT_EQ(GvspStreamQueue(m_Stream, h), 0u);
        }
    }
    void TearDown() override {
        for (auto& b : m_Buffers) EXPECT_TRUE(b->GuardsIntact()) << "bytes written outside a caller area";
        GvspStreamDestroy(m_Stream);
    }

    // Feeds the datagrams in batches of 'batch'.
    void Feed(std::vector<std::vector<uint8_t>> datagrams, unsigned batch = 8) {
        for (auto& d : datagrams) m_Receiver.Pending.push_back(std::move(d));
        while (!m_Receiver.Pending.empty()) {
            unsigned n = 0;
            ASSERT_EQ(GvspStreamReceiveBatch(m_Stream, batch, &FakeReceiver::Receive, &m_Receiver, &n), 0u);
            ASSERT_GT(n, 0u);
        }
    }

    static std::vector<std::vector<uint8_t>> Frame(uint64_t block, std::vector<uint32_t> skip = {}) {
        std::vector<std::vector<uint8_t>> v;
        for (uint32_t id = 0; id <= 11; ++id) {
            if (std::find(skip.begin(), skip.end(), id) != skip.end()) continue;
            v.push_back(Datagram(block,
                                 id == 0    ? GVSP_PACKETFORMAT_LEADER
                                 : id == 11 ? GVSP_PACKETFORMAT_TRAILER
                                            : GVSP_PACKETFORMAT_PAYLOAD,
                                 id));
        }
        return v;
    }

    bool Retrieve(GVSP_RETRIEVED_BUFFER* b) { return GvspStreamRetrieve(m_Stream, b) == GX_STATUS_SUCCESS; }

    bool Exact(const GVSP_RETRIEVED_BUFFER& b) {
        const uint8_t* d = m_Buffers[reinterpret_cast<uintptr_t>(b.UserContext)]->D();
        for (size_t i = 0; i < kFrame; ++i)
            if (d[i] != FrameByte(b.BlockId, i)) return false;
        return true;
    }

    GVSP_STREAM* m_Stream = nullptr;
    Clock m_Clock;
    Recorder m_Recorder;
    FakeReceiver m_Receiver;
    std::vector<std::unique_ptr<GuardedBuffer>> m_Buffers;
    std::vector<GVSP_BUFFER_HANDLE> m_Handles;
};

TEST_F(GvspBatch, PayloadGoesStraightToItsPlaceInTheFrameBuffer) {
    for (uint64_t block : {1u, 2u}) {
        auto frame = Frame(block);
        Feed({frame[0]});  // the leader claims a buffer: the payload that follows is predicted
        frame.erase(frame.begin());
        Feed(frame, 16);
    }
    GVSP_RETRIEVED_BUFFER b{};
    for (uint64_t block : {1u, 2u}) {
        ASSERT_TRUE(Retrieve(&b));
        EXPECT_EQ(b.BlockId, block);
        EXPECT_EQ(b.CompletionStatus, 0u);
        EXPECT_EQ(b.DataLength, kFrame);
        EXPECT_EQ(b.DataBytesReceived, kFrame);
        EXPECT_TRUE(Exact(b));
    }
    EXPECT_EQ(m_Receiver.Placed, 20u);
    // A prediction names the packet's slot in the data area.
    bool sawSlot = false;
    for (const auto& offered : m_Receiver.Offered)
        for (const auto& p : offered)
            if (p.pPlace) {
                bool inside = false;
                for (auto& g : m_Buffers)
                    inside |= p.pPlace >= g->D() && p.pPlace + p.Capacity <= g->D() + kFrame &&
                              (p.pPlace - g->D()) % kSlot == 0;
                EXPECT_TRUE(inside);
                sawSlot = true;
            }
    EXPECT_TRUE(sawSlot);
    EXPECT_TRUE(m_Recorder.Requests.empty());
}

TEST_F(GvspBatch, WrongPredictionFallsBackToACopyWithoutSpoilingLaterPackets) {
    // Packet 3 lost: within one batch every later packet sits one slot too
    // early, in the place of the packet after it; reordering 7 and 8 too.
    auto frame = Frame(1, {3});
    std::swap(frame[6], frame[7]);
    Feed({frame[0], frame[1]});  // leader and packet 1: predictions start at 2
    frame.erase(frame.begin(), frame.begin() + 2);
    Feed(frame, 16);
    GVSP_RETRIEVED_BUFFER b{};
    EXPECT_FALSE(Retrieve(&b)) << "packet 3 still missing";
    // 8 before 7 looks like a loss of 7 at first.
    ASSERT_EQ(m_Recorder.Requests, (std::vector<ResendRequest>{{1, 3, 3}, {1, 7, 7}}));
    Feed({Datagram(1, GVSP_PACKETFORMAT_PAYLOAD, 3)});
    ASSERT_TRUE(Retrieve(&b));
    EXPECT_EQ(b.CompletionStatus, 0u);
    EXPECT_TRUE(Exact(b));
    // The next frame after the disorder goes in place and arrives exact.
    Feed(Frame(2), 16);
    ASSERT_TRUE(Retrieve(&b));
    EXPECT_EQ(b.CompletionStatus, 0u);
    EXPECT_TRUE(Exact(b));
}

TEST_F(GvspBatch, ForeignOrRefusedDatagramInAPredictedPlaceIsOverwritten) {
    auto frame = Frame(1);
    Feed({frame[0], frame[1]});
    // The receiver refuses the next datagram (Length 0, as for a foreign
    // source) after it landed where packet 2 was predicted.
    std::vector<uint8_t> junk = Datagram(1, GVSP_PACKETFORMAT_PAYLOAD, 2);
    std::fill(junk.begin() + 8, junk.end(), 0xEE);
    struct Refusing {
        FakeReceiver* Inner;
        static unsigned Receive(const GVSP_PLACEMENT* p, GVSP_DATAGRAM* d, unsigned count, void* ctx) {
            const unsigned n = FakeReceiver::Receive(p, d, count, static_cast<Refusing*>(ctx)->Inner);
            if (n) d[0].Length = 0;
            return n;
        }
    } refusing{&m_Receiver};
    m_Receiver.Pending.push_back(junk);
    for (size_t i = 2; i < frame.size(); ++i) m_Receiver.Pending.push_back(frame[i]);
    unsigned n = 0;
    ASSERT_EQ(GvspStreamReceiveBatch(m_Stream, 16, &Refusing::Receive, &refusing, &n), 0u);
    EXPECT_EQ(n, 11u);
    GVSP_RETRIEVED_BUFFER b{};
    ASSERT_TRUE(Retrieve(&b));
    EXPECT_EQ(b.CompletionStatus, 0u);
    EXPECT_TRUE(Exact(b));
}

TEST_F(GvspBatch, DeadlinesRunOnEveryPassWhileStrayPacketsKeepComing) {
    // Frame 1 loses packet 4 and its request goes unanswered; all the while
    // packets of no interest (wrong id mode) keep arriving, so no pass is
    // ever idle. The repeats and the retention still run on the batches.
    auto frame = Frame(1, {4});
    Feed(frame);
    ASSERT_EQ(m_Recorder.Requests.size(), 1u);
    std::vector<uint8_t> stray = MakeHeader(true, 0, 9, GVSP_PACKETFORMAT_PAYLOAD, 1);
    stray.resize(8);
    GVSP_RETRIEVED_BUFFER b{};
    bool delivered = false;
    for (int ms = 0; ms < 260 && !delivered; ms += 5) {
        m_Clock.Now += 5;
        Feed({stray});
        delivered = Retrieve(&b);
    }
    ASSERT_TRUE(delivered) << "the retention never ran";
    EXPECT_EQ(b.CompletionStatus, GX_E_INCOMPLETE_BUFFER);
    EXPECT_EQ(m_Recorder.Requests.size(), 1u + GVSP_RESEND_REPEATS);
    for (const auto& r : m_Recorder.Requests) EXPECT_EQ(r, (ResendRequest{1, 4, 4}));
}

TEST_F(GvspBatch, IncompleteFrameReportsWhatItReceived) {
    // Packets 2 and 3 and the trailer never come; the retention ends it.
    auto frame = Frame(1, {2, 3, 11});
    Feed(frame);
    m_Clock.Now += 201;
    ASSERT_EQ(GvspStreamCheckDeadlines(m_Stream), 0u);
    GVSP_RETRIEVED_BUFFER b{};
    ASSERT_TRUE(Retrieve(&b));
    EXPECT_EQ(b.CompletionStatus, GX_E_INCOMPLETE_BUFFER);
    EXPECT_EQ(b.BlockId, 1u);
    EXPECT_EQ(b.LeaderLength, 8u);
    EXPECT_EQ(b.TrailerLength, 0u);
    EXPECT_EQ(b.DataLength, kFrame);
    EXPECT_EQ(b.DataBytesReceived, kFrame - 2 * kSlot);
    EXPECT_EQ(b.PacketsReceived, 8u);
    // A frame whose leader never came reports no leader.
    Feed(Frame(2, {0}));
    m_Clock.Now += 201;
    ASSERT_EQ(GvspStreamCheckDeadlines(m_Stream), 0u);
    ASSERT_TRUE(Retrieve(&b));
    EXPECT_EQ(b.BlockId, 2u);
    EXPECT_EQ(b.LeaderLength, 0u);
    EXPECT_EQ(b.DataBytesReceived, kFrame);
}

TEST_F(GvspBatch, BatchArgumentsAreChecked) {
    unsigned n = 7;
    EXPECT_EQ(GvspStreamReceiveBatch(m_Stream, 0, &FakeReceiver::Receive, &m_Receiver, &n), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(GvspStreamReceiveBatch(m_Stream, GVSP_MAX_BATCH + 1, &FakeReceiver::Receive, &m_Receiver, &n),
              GX_E_INVALID_PARAMETER);
    EXPECT_EQ(GvspStreamReceiveBatch(m_Stream, 4, nullptr, nullptr, &n), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(GvspStreamReceiveBatch(nullptr, 4, &FakeReceiver::Receive, &m_Receiver, &n), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(GvspStreamRetrieve(m_Stream, nullptr), GX_E_INVALID_PARAMETER);
    GVSP_RETRIEVED_BUFFER b{};
    EXPECT_EQ(GvspStreamRetrieve(m_Stream, &b), GX_STATUS_FALSE);
    EXPECT_EQ(GvspStreamCheckDeadlines(nullptr), GX_E_INVALID_PARAMETER);
}
}  // namespace

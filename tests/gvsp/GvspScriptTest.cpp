// Packet scripts through the reassembly layer: each case feeds packets, clock
// steps and consumer actions, then compares the buffers handed back (block,
// status, bit-exact data), the resend requests and the counters.

#include "GvspTestKit.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

using namespace gvsptest;

namespace {
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kRest = 0xFFFFFFFFu;
constexpr GXSTATUS kIncomplete = GX_E_INCOMPLETE_BUFFER;
constexpr GXSTATUS kCancelled = GX_E_BUFFER_CANCELLED;

struct Step {
    enum Kind { Pkt, Advance, Timeout, Deliver, Flush, Requeue, CheckTotal } kind = Pkt;
    uint64_t block = 0;
    uint32_t format = 0;
    uint32_t id = 0;
    uint16_t status = 0;
    size_t frameSize = 0;   // 0: the case's frame size
    int payloadBytes = -1;  // -1: what the frame puts into this packet
    int mode = -1;          // -1: the stream's id mode; 0 standard; 1 extended
    uint32_t value = 0;     // Advance: ms; CheckTotal: buffers completed so far
};

using Script = std::vector<Step>;

Script operator+(Script a, const Script& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Script L(uint64_t b) { return {Step{Step::Pkt, b, GVSP_PACKETFORMAT_LEADER, 0}}; }
Script T(uint64_t b, uint32_t id) { return {Step{Step::Pkt, b, GVSP_PACKETFORMAT_TRAILER, id}}; }
Script P(uint64_t b, uint32_t id, size_t frameSize = 0) {
    Step s{Step::Pkt, b, GVSP_PACKETFORMAT_PAYLOAD, id};
    s.frameSize = frameSize;
    return {s};
}
// Payload packets from..to (inclusive).
Script Ps(uint64_t b, uint32_t from, uint32_t to, size_t frameSize = 0) {
    Script s;
    for (uint32_t k = from; k <= to; ++k) s = s + P(b, k, frameSize);
    return s;
}
Script With(Script s, uint16_t status = 0, int payloadBytes = -1, int mode = -1) {
    for (auto& st : s) {
        st.status = status;
        st.payloadBytes = payloadBytes;
        st.mode = mode;
    }
    return s;
}
Script Advance(uint32_t ms) { return {Step{Step::Advance, 0, 0, 0, 0, 0, -1, -1, ms}}; }
Script Timeout() { return {Step{Step::Timeout}}; }
Script Deliver() { return {Step{Step::Deliver}}; }
Script Flush() { return {Step{Step::Flush}}; }
Script Requeue() { return {Step{Step::Requeue}}; }
Script CheckTotal(uint32_t n) { return {Step{Step::CheckTotal, 0, 0, 0, 0, 0, -1, -1, n}}; }

struct Delivered {
    uint64_t Block;
    GXSTATUS Status;
    bool operator==(const Delivered& o) const { return Block == o.Block && Status == o.Status; }
};

struct Counters {
    uint32_t Total = kNone, Failed = kNone, Underruns = kNone, PacketsFailed = kNone, Requests = kNone,
             ResendPackets = kNone;
};

struct Case {
    std::string Name;
    Script Steps;
    std::vector<Delivered> Expected;
    std::vector<ResendRequest> Resends;
    Counters Count;
    // Stream set-up.
    uint32_t Buffers = 4;
    size_t DataSize = 160;
    size_t FrameSize = 160;  // default frame: 10 payload packets of 16 bytes
    bool Extended = false;
    bool Resend = true;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.Name; }
std::ostream& operator<<(std::ostream& os, const Delivered& d) {
    return os << "{" << d.Block << ", 0x" << std::hex << d.Status << std::dec << "}";
}

constexpr uint32_t kSlot = 16;
constexpr size_t kLeaderBytes = 12;
constexpr size_t kTrailerBytes = 8;

// A whole frame of n payload packets: leader, payload 1..n, trailer n + 1.
Script Frame(uint64_t b, uint32_t n = 10, size_t frameSize = 0) { return L(b) + Ps(b, 1, n, frameSize) + T(b, n + 1); }

class Runner {
public:
    explicit Runner(const Case& c) : m_Case(c) {
        EXPECT_EQ(GvspStreamCreate(&m_Recorder, c.Resend ? &Recorder::OnResend : nullptr, &m_Stream), 0u);
        GvspStreamSetTickSource(m_Stream, &Clock::Tick, &m_Clock);
        const uint32_t packetSize = kSlot + (c.Extended ? 48 : 36);
        EXPECT_EQ(GvspStreamAllocResources(m_Stream, c.Buffers, c.DataSize, packetSize, c.Extended), 0u);
        for (uint32_t i = 0; i < c.Buffers; ++i) {
            m_Buffers.push_back(std::make_unique<GuardedBuffer>(64, c.DataSize, 64));
            GuardedBuffer& g = *m_Buffers.back();
            GVSP_BUFFER_HANDLE h = 0;
            EXPECT_EQ(GvspStreamAttach(m_Stream, g.L(), 64, g.D(), c.DataSize, g.T(), 64,
                                       reinterpret_cast<void*>(uintptr_t(i)), &h),
                      0u);
            m_Handles.push_back(h);
            EXPECT_EQ(GvspStreamQueue(m_Stream, h), 0u);
        }
    }
    ~Runner() { GvspStreamDestroy(m_Stream); }

    void Run() {
        for (const Step& s : m_Case.Steps) Do(s);
        while (Retrieve(false)) {
        }
        for (auto& b : m_Buffers) EXPECT_TRUE(b->GuardsIntact()) << "bytes written outside a caller area";
    }

    std::vector<Delivered> Got;
    GVSP_STREAM* m_Stream = nullptr;
    Recorder m_Recorder;

private:
    void Do(const Step& s) {
        switch (s.kind) {
            case Step::Pkt:
                Send(s);
                break;
            case Step::Advance:
                m_Clock.Now += s.value;
                break;
            case Step::Timeout:
                GvspStreamHandlePacketTimeout(m_Stream);
                GvspStreamDeliverBuffers(m_Stream);
                break;
            case Step::Deliver:
                GvspStreamDeliverBuffers(m_Stream);
                break;
            case Step::Flush:
                EXPECT_EQ(GvspStreamFlush(m_Stream), 0u);
                break;
            case Step::Requeue:
                EXPECT_TRUE(Retrieve(true)) << "nothing completed to requeue";
                break;
            case Step::CheckTotal: {
                uint32_t total = 0;
                GvspStreamGetCounterBufferTotal(m_Stream, &total);
                EXPECT_EQ(total, s.value) << "buffers completed at this point of the script";
                break;
            }
        }
    }

    void Send(const Step& s) {
        const bool ext = s.mode < 0 ? m_Case.Extended : s.mode == 1;
        const size_t frame = s.frameSize ? s.frameSize : m_Case.FrameSize;
        if (s.format == GVSP_PACKETFORMAT_PAYLOAD) m_FrameSizes[s.block] = frame;
        std::vector<uint8_t> payload;
        if (s.format == GVSP_PACKETFORMAT_LEADER)
            for (size_t i = 0; i < kLeaderBytes; ++i) payload.push_back(uint8_t(0x40 + i + s.block));
        else if (s.format == GVSP_PACKETFORMAT_TRAILER)
            payload.assign(kTrailerBytes, uint8_t(0x7E));
        else {
            const size_t offset = size_t(s.id ? s.id - 1 : 0) * kSlot;
            size_t n = offset < frame ? std::min<size_t>(kSlot, frame - offset) : 0;
            if (s.payloadBytes >= 0) n = size_t(s.payloadBytes);
            for (size_t i = 0; i < n; ++i) payload.push_back(FrameByte(s.block, offset + i));
        }
        auto header = MakeHeader(ext, s.status, s.block, s.format, s.id);
        if (header.size() < GvspHeaderSize(m_Case.Extended)) header.resize(GvspHeaderSize(m_Case.Extended), 0);
        EXPECT_EQ(GvspStreamOnNetworkPacket(m_Stream, header.data(), payload.data(), payload.size(), nullptr), 0u);
    }

    bool Retrieve(bool requeue) {
        void* ctx = nullptr;
        size_t leaderLen = 0, dataLen = 0, trailerLen = 0;
        uint64_t block = 0;
        GXSTATUS status = 0;
        if (GvspStreamGetBuffer(m_Stream, &ctx, &leaderLen, &dataLen, &trailerLen, &block, &status) != 0) return false;
        Got.push_back({block, status});
        const size_t index = reinterpret_cast<uintptr_t>(ctx);
        GuardedBuffer& g = *m_Buffers.at(index);
        if (status == 0) {
            // A complete frame is bit-exact, leader and trailer included.
            const size_t frame = m_FrameSizes.count(block) ? m_FrameSizes[block] : m_Case.FrameSize;
            EXPECT_EQ(dataLen, frame) << "block " << block;
            size_t wrong = 0;
            for (size_t i = 0; i < frame && i < m_Case.DataSize; ++i) wrong += g.D()[i] != FrameByte(block, i);
            EXPECT_EQ(wrong, 0u) << "wrong bytes in complete block " << block;
            EXPECT_EQ(leaderLen, kLeaderBytes);
            EXPECT_EQ(g.L()[0], uint8_t(0x40 + block));
            EXPECT_EQ(trailerLen, kTrailerBytes);
        }
        EXPECT_LE(dataLen, m_Case.DataSize);
        if (requeue) {
            std::fill(g.D(), g.D() + m_Case.DataSize, 0);
            EXPECT_EQ(GvspStreamQueue(m_Stream, m_Handles[index]), 0u);
        }
        return true;
    }

    const Case& m_Case;
    Clock m_Clock;
    std::vector<std::unique_ptr<GuardedBuffer>> m_Buffers;
    std::vector<GVSP_BUFFER_HANDLE> m_Handles;
    std::map<uint64_t, size_t> m_FrameSizes;
};

void ExpectCounter(GVSP_STREAM* s, GXSTATUS (*get)(GVSP_STREAM*, uint32_t*), uint32_t expected, const char* name) {
    if (expected == kNone) return;
    uint32_t v = 0;
    get(s, &v);
    EXPECT_EQ(v, expected) << name;
}

Counters C(uint32_t total, uint32_t failed, uint32_t underruns = 0, uint32_t packetsFailed = 0,
           uint32_t requests = kNone, uint32_t resendPackets = kNone) {
    return Counters{total, failed, underruns, packetsFailed, requests, resendPackets};
}

Case Setup(Case c, uint32_t buffers, size_t dataSize, size_t frameSize, bool extended = false, bool resend = true) {
    c.Buffers = buffers;
    c.DataSize = dataSize;
    c.FrameSize = frameSize;
    c.Extended = extended;
    c.Resend = resend;
    return c;
}

const uint64_t kBig = 0x100000000ull;  // beyond 32 bits: only the extended form carries it

std::vector<Case> Cases() {
    std::vector<Case> v;
    v.push_back({"InOrderFrames", Frame(1) + Frame(2), {{1, 0}, {2, 0}}, {}, C(2, 0, 0, 0, 0, 0)});
    v.push_back({"LateRepairOfOnePacket",
                 L(1) + Ps(1, 1, 2) + Ps(1, 4, 10) + T(1, 11) + CheckTotal(0) + P(1, 3),
                 {{1, 0}},
                 {{1, 3, 3}},
                 C(1, 0, 0, 0, 1, 1)});
    v.push_back({"ReorderedPackets",
                 L(1) + P(1, 1) + P(1, 3) + P(1, 2) + Ps(1, 4, 10) + T(1, 11),
                 {{1, 0}},
                 {{1, 2, 2}},
                 C(1, 0)});
    v.push_back({"DuplicatesChangeNothing",
                 L(1) + L(1) + P(1, 1) + P(1, 1) + Ps(1, 2, 10) + P(1, 5) + T(1, 11) + T(1, 11),
                 {{1, 0}},
                 {},
                 C(1, 0, 0, 0, 0, 0)});
    v.push_back({"LostFirstLeaderIsRequestedAndRepairs",
                 Ps(1, 1, 10) + T(1, 11) + CheckTotal(0) + L(1),
                 {{1, 0}},
                 {{1, 0, 0}},
                 C(1, 0, 0, 0, 1, 1)});
    v.push_back({"LostLeaderMidStreamClaimsNextBuffer",
                 Frame(1) + Ps(2, 1, 10) + T(2, 11) + L(2) + Frame(3),
                 {{1, 0}, {2, 0}, {3, 0}},
                 {{2, 0, 0}},
                 C(3, 0, 0, 0, 1, 1)});
    v.push_back({"LostLeaderNeverRepairedEndsIncomplete",
                 Ps(1, 1, 10) + T(1, 11) + Advance(201) + Deliver(),
                 {{1, kIncomplete}},
                 {{1, 0, 0}},
                 C(1, 1)});
    v.push_back({"LostTrailerRequestedWhenNextBlockStarts",
                 L(1) + Ps(1, 1, 10) + Frame(2) + CheckTotal(0) + T(1, 11),
                 {{1, 0}, {2, 0}},
                 {{1, 11, kRest}},
                 C(2, 0)});
    v.push_back({"LostTrailerFoundByPacketTimeout",
                 L(1) + Ps(1, 1, 10) + Advance(41) + Timeout() + T(1, 11),
                 {{1, 0}},
                 {{1, 11, kRest}},
                 C(1, 0, 0, 0, 1, 1)});
    // Block 2 owns no buffer (block 3 took the next one): nothing could take
    // its packets, so nothing is asked for.
    v.push_back(
        {"WholeBlockLostWithoutBufferIsNotAskedFor", Frame(1) + Frame(3), {{1, 0}, {3, 0}}, {}, C(2, 0, 0, 0, 0, 0)});
    v.push_back(Setup({"NoResendForBlockThatFoundNoBuffer",
                       Frame(1) + L(2) + P(2, 1) + Ps(2, 3, 10) + T(2, 11) + Requeue() + Frame(3),
                       {{1, 0}, {3, 0}},
                       {},
                       C(2, 0, 1, 0, 0, 0)},
                      1, 160, 160));
    v.push_back({"TrailerOfDeliveredFrameIsNotAskedFor",
                 L(1) + Ps(1, 1, 9) + With(P(1, 10), 0x8001) + Frame(2),
                 {{1, kIncomplete}, {2, 0}},
                 {},
                 C(2, 1, 0, 1, 0, 0)});
    v.push_back({"BlockIdWrapsFrom65535To1",
                 Frame(65534) + Frame(65535) + Frame(1) + Frame(2),
                 {{65534, 0}, {65535, 0}, {1, 0}, {2, 0}},
                 {},
                 C(4, 0)});
    v.push_back(
        Setup({"ExtendedIdsAboveThirtyTwoBits",
               Frame(kBig) + L(kBig + 1) + Ps(kBig + 1, 1, 3) + Ps(kBig + 1, 5, 10) + T(kBig + 1, 11) + P(kBig + 1, 4),
               {{kBig, 0}, {kBig + 1, 0}},
               {{kBig + 1, 4, 4}},
               C(2, 0)},
              4, 160, 160, true));
    v.push_back({"BlockIdResetAfterRestart",
                 Frame(100) + Frame(101) + Frame(1) + Frame(2),
                 {{100, 0}, {101, 0}, {1, 0}, {2, 0}},
                 {},
                 C(4, 0)});
    v.push_back(Setup({"LateResendOfOldBlockIsNoRestart",
                       Frame(10) + Requeue() + Frame(11) + Requeue() + Frame(12) + Requeue() + P(10, 5) +
                           With(L(10), 0x0100) + Frame(13),
                       {{10, 0}, {11, 0}, {12, 0}, {13, 0}},
                       {},
                       C(4, 0, 0)},
                      2, 160, 160));
    v.push_back({"RestartWhoseFirstLeaderIsLostStartsAtTheNextLeader",
                 Frame(100) + Frame(101) + Ps(1, 1, 10) + T(1, 11) + Frame(2),
                 {{100, 0}, {101, 0}, {2, 0}},
                 {},
                 C(3, 0)});
    v.push_back({"RestartAtBlockOneWithinQueueDepthStartsAtOnce",
                 Frame(2) + Frame(3) + Frame(1) + Frame(2),
                 {{2, 0}, {3, 0}, {1, 0}, {2, 0}},
                 {},
                 C(4, 0)});
    v.push_back(
        {"SmallBackwardJumpIsLateAndDropped", Frame(5) + Frame(3) + Frame(6), {{5, 0}, {6, 0}}, {}, C(2, 0, 0)});
    v.push_back({"InformationalStatusOnResentPacketIsAccepted",
                 L(1) + Ps(1, 1, 2) + Ps(1, 4, 10) + T(1, 11) + With(P(1, 3), 0x0100),
                 {{1, 0}},
                 {{1, 3, 3}},
                 C(1, 0, 0, 0)});
    v.push_back({"ErrorReplyToResendEndsFrameIncomplete",
                 L(1) + Ps(1, 1, 2) + Ps(1, 4, 10) + T(1, 11) + With(P(1, 3), 0x800C) + CheckTotal(1) + Frame(2),
                 {{1, kIncomplete}, {2, 0}},
                 {{1, 3, 3}},
                 C(2, 1, 0, 1)});
    v.push_back({"BadIdsAreFailedAndDoNotMoveTheWindow",
                 L(1) + Ps(1, 1, 5) + P(1, 0) + P(1, 12) + P(1, 6) + Ps(1, 7, 10) + With(L(0)) + T(1, 11),
                 {{1, 0}},
                 {},
                 C(1, 0, 0, 3, 0, 0)});
    v.push_back({"BlockIdZeroIsFailed", With(Frame(0)) + Frame(1), {{1, 0}}, {}, C(1, 0, 0, 12)});
    v.push_back({"OversizePayloadIsRejected",
                 L(1) + Ps(1, 1, 4) + With(P(1, 5), 0, 17) + Ps(1, 6, 10) + T(1, 11) + Advance(201) + Deliver(),
                 {{1, kIncomplete}},
                 {{1, 5, 5}},
                 C(1, 1, 0, 1)});
    v.push_back({"ShortPayloadPacketLeavesGapAndFrameIncomplete",
                 L(1) + Ps(1, 1, 3) + With(P(1, 4), 0, 10) + Ps(1, 5, 10) + T(1, 11) + CheckTotal(1),
                 {{1, kIncomplete}},
                 {},
                 C(1, 1, 0, 0)});
    v.push_back({"WrongIdModeIsFailed",
                 L(1) + Ps(1, 1, 2) + With(P(1, 3), 0, -1, 1) + Ps(1, 3, 10) + T(1, 11),
                 {{1, 0}},
                 {},
                 C(1, 0, 0, 1)});
    v.push_back(Setup(
        {"FrameLargerThanBufferIsIncomplete", Frame(1, 11, 168) + Frame(2), {{1, kIncomplete}, {2, 0}}, {}, C(2, 1)}, 4,
        160, 160));
    v.push_back({"TrailerBeyondEveryBufferEndsFrameWithoutResendStorm",
                 L(1) + Ps(1, 1, 10) + T(1, 5000) + CheckTotal(1) + Frame(2),
                 {{1, kIncomplete}, {2, 0}},
                 {},
                 C(2, 1, 0, 1, 0, 0)});
    v.push_back(Setup({"FrameStraddlingBufferEndIsIncomplete",
                       Frame(1, 10, 160) + Frame(2, 10, 150),
                       {{1, kIncomplete}, {2, 0}},
                       {},
                       C(2, 1)},
                      4, 150, 150));
    v.push_back(
        Setup({"FrameWithShortLastPacketFillsBufferExactly", Frame(1, 10, 150), {{1, 0}}, {}, C(1, 0)}, 4, 150, 150));
    v.push_back(Setup({"SmallThenLargeFrameInOneBuffer",
                       Frame(1, 2, 32) + Requeue() + L(2) + Ps(2, 1, 4) + Ps(2, 6, 10) + T(2, 11) + CheckTotal(1) +
                           Advance(201) + Deliver() + Requeue() + Frame(3),
                       {{1, 0}, {2, kIncomplete}, {3, 0}},
                       {{2, 5, 5}},
                       C(3, 1)},
                      1, 160, 160));
    v.push_back({"PayloadPastTrailerCountBeforeTrailerSpoilsFrame",
                 L(1) + Ps(1, 1, 6, 80) + T(1, 6) + Frame(2),
                 {{1, kIncomplete}, {2, 0}},
                 {},
                 C(2, 1)});
    v.push_back({"PayloadPastTrailerCountAfterCompletionIsDropped",
                 L(1) + Ps(1, 1, 5, 80) + T(1, 6) + P(1, 6, 80) + Frame(2),
                 {{1, 0}, {2, 0}},
                 {},
                 C(2, 0)});
    v.push_back(Setup({"UnderrunDropsBlockAndCountsOnce",
                       Frame(1) + Frame(2) + Requeue() + Frame(3),
                       {{1, 0}, {3, 0}},
                       {},
                       C(2, 0, 1)},
                      1, 160, 160));
    v.push_back({"RetentionExpiryAfterFrameRetention",
                 L(1) + Ps(1, 1, 9) + T(1, 11) + Advance(200) + Deliver() + CheckTotal(0) + Advance(1) + Deliver(),
                 {{1, kIncomplete}},
                 {{1, 10, 10}},
                 C(1, 1, 0, 0, 1, 1)});
    v.push_back({"NewerFrameWaitsForOlderOne",
                 L(6) + Ps(6, 1, 5) + Frame(7) + CheckTotal(0) + Ps(6, 6, 10) + T(6, 11),
                 {{6, 0}, {7, 0}},
                 {{6, 6, kRest}},
                 C(2, 0)});
    v.push_back({"NewerFrameDeliveredAfterOlderExpires",
                 L(6) + Ps(6, 1, 5) + Frame(7) + Advance(201) + Deliver(),
                 {{6, kIncomplete}, {7, 0}},
                 {{6, 6, kRest}},
                 C(2, 1)});
    v.push_back(Setup({"LateLeaderOfCompletedBlockClaimsNothing",
                       Frame(5) + L(5) + P(5, 3) + Frame(6),
                       {{5, 0}, {6, 0}},
                       {},
                       C(2, 0, 0)},
                      2, 160, 160));
    v.push_back({"PacketTimeoutAsksForRestOfBlock",
                 L(1) + Ps(1, 1, 3) + Advance(40) + Timeout() + Advance(1) + Timeout() + Advance(1) + Timeout() +
                     Advance(200) + Deliver(),
                 {{1, kIncomplete}},
                 {{1, 4, kRest}},
                 C(1, 1, 0, 0, 1, 1)});
    v.push_back({"FlushCancelsQueuedInOrder",
                 L(1) + Ps(1, 1, 5) + Flush() + Frame(2),
                 {{1, kCancelled}, {0, kCancelled}, {0, kCancelled}, {0, kCancelled}},
                 {},
                 C(4, 0, 1)});
    v.push_back({"FlushResetsWindowSoEarlierIdsStartAfresh",
                 Frame(50) + Flush() + Requeue() + Requeue() + Requeue() + Requeue() + Frame(48),
                 {{50, 0}, {0, kCancelled}, {0, kCancelled}, {0, kCancelled}, {48, 0}},
                 {},
                 C(5, 0, 0)});
    v.push_back(Setup({"ResendDisabledAsksNothing",
                       L(1) + Ps(1, 1, 2) + Ps(1, 4, 10) + T(1, 11) + P(1, 3),
                       {{1, 0}},
                       {},
                       C(1, 0, 0, 0, 0, 0)},
                      4, 160, 160, false, false));
    // Unanswered requests are repeated after each packet timeout without an
    // answer, GVSP_RESEND_REPEATS times, then no more: a packet timeout after
    // the last one the frame ends, well within the retention.
    v.push_back({"UnansweredResendIsRepeatedWithinRetention",
                 L(1) + Ps(1, 1, 2) + Ps(1, 4, 10) + T(1, 11) + Advance(40) + Timeout() + Advance(1) + Timeout() +
                     Advance(41) + Timeout() + Advance(41) + Timeout() + Advance(40) + Timeout() + CheckTotal(0) +
                     Advance(1) + Timeout() + CheckTotal(1),
                 {{1, kIncomplete}},
                 {{1, 3, 3}, {1, 3, 3}, {1, 3, 3}, {1, 3, 3}},
                 C(1, 1, 0, 0, 4, 4)});
    v.push_back({"RepeatAnsweredRepairsFrame",
                 L(1) + Ps(1, 1, 2) + Ps(1, 4, 10) + T(1, 11) + Advance(41) + Timeout() + P(1, 3),
                 {{1, 0}},
                 {{1, 3, 3}, {1, 3, 3}},
                 C(1, 0, 0, 0, 2, 2)});
    // A repeat asks for every gap and the rest of a block whose trailer is out.
    v.push_back({"RepeatAsksForEveryGapAndTheRest",
                 Ps(1, 1, 2) + Ps(1, 4, 5) + Ps(1, 8, 9) + Advance(41) + Timeout() + Advance(200) + Deliver(),
                 {{1, kIncomplete}},
                 {{1, 0, 0}, {1, 3, 3}, {1, 6, 7}, {1, 0, 0}, {1, 3, 3}, {1, 6, 7}, {1, 10, kRest}},
                 C(1, 1, 0, 0, 7, 9)});
    // Packets of a frame that is still being answered postpone its repeat.
    v.push_back({"AnswersInProgressPostponeTheRepeat",
                 L(1) + P(1, 1) + Ps(1, 5, 10) + T(1, 11) + Advance(30) + P(1, 2) + Advance(30) + Timeout() + P(1, 3) +
                     Advance(41) + Timeout() + Advance(200) + Deliver(),
                 {{1, kIncomplete}},
                 {{1, 2, 4}, {1, 4, 4}},
                 C(1, 1, 0, 0, 2, 4)});
    // Without resend the missing packets cannot come: a newer complete frame
    // takes the incomplete one out at once.
    v.push_back(Setup({"WithoutResendIncompleteFrameYieldsToNewerCompleteOne",
                       L(1) + Ps(1, 1, 2) + Ps(1, 4, 10) + T(1, 11) + Frame(2) + CheckTotal(2) + Frame(3),
                       {{1, kIncomplete}, {2, 0}, {3, 0}},
                       {},
                       C(3, 1, 0, 0, 0, 0)},
                      4, 160, 160, false, false));
    // ... and as soon as a later frame's first packet comes, complete or not,
    // even while its own trailer is still out.
    v.push_back(
        Setup({"WithoutResendIncompleteFrameEndsAtLaterFramesFirstPacket",
               L(1) + Ps(1, 1, 2) + Ps(1, 4, 10) + T(1, 11) + CheckTotal(0) + L(2) + CheckTotal(1) + Ps(2, 1, 2) +
                   Ps(2, 4, 5) + CheckTotal(1) + P(3, 1) + CheckTotal(2) + Advance(201) + Deliver(),
               {{1, kIncomplete}, {2, kIncomplete}, {3, kIncomplete}},
               {},
               C(3, 3, 0, 0, 0, 0)},
              4, 160, 160, false, false));
    // With its repeats used up and unanswered, the frame yields at the timer
    // to a newer frame that completed before ...
    v.push_back({"UsedUpFrameYieldsAtTimerToNewerCompleteOne",
                 L(1) + Ps(1, 1, 2) + Ps(1, 4, 10) + T(1, 11) + Frame(2) + CheckTotal(0) + Advance(41) + Timeout() +
                     Advance(41) + Timeout() + Advance(41) + Timeout() + CheckTotal(0) + Advance(41) + Timeout() +
                     CheckTotal(2),
                 {{1, kIncomplete}, {2, 0}},
                 {{1, 3, 3}, {1, 3, 3}, {1, 3, 3}, {1, 3, 3}},
                 C(2, 1, 0, 0, 4, 4)});
    // ... or at once to one that completes after.
    v.push_back({"UsedUpFrameYieldsToNewerFrameAsItCompletes",
                 L(1) + Ps(1, 1, 2) + Ps(1, 4, 10) + T(1, 11) + Advance(41) + Timeout() + Advance(41) + Timeout() +
                     Advance(41) + Timeout() + Advance(41) + Frame(2) + CheckTotal(2),
                 {{1, kIncomplete}, {2, 0}},
                 {{1, 3, 3}, {1, 3, 3}, {1, 3, 3}, {1, 3, 3}},
                 C(2, 1, 0, 0, 4, 4)});
    // Spent, the frame ends even with no newer frame complete, while a later
    // frame's packets come (they do not put the budget off).
    v.push_back({"UsedUpFrameEndsWithoutNewerCompleteFrame",
                 L(1) + Ps(1, 1, 2) + Ps(1, 4, 10) + T(1, 11) + Advance(40) + L(2) + Ps(2, 1, 5) + Advance(1) +
                     Timeout() + Advance(41) + Timeout() + Advance(41) + Timeout() + CheckTotal(0) + Advance(41) +
                     Timeout() + CheckTotal(1),
                 {{1, kIncomplete}},
                 {{1, 3, 3}, {1, 3, 3}, {1, 3, 3}, {2, 6, kRest}, {1, 3, 3}, {2, 6, kRest}, {2, 6, kRest}},
                 C(1, 1, 0, 0, 7, 7)});
    // A request's time counts from when it was sent: once the trailer is in,
    // the packets in sequence that came after the request do not put the
    // repeat off.
    v.push_back({"PacketsInSequenceDoNotPostponeTheRepeat",
                 L(1) + Ps(1, 1, 2) + P(1, 4) + Advance(20) + Ps(1, 5, 10) + Advance(10) + T(1, 11) + Advance(11) +
                     Timeout() + Advance(200) + Deliver(),
                 {{1, kIncomplete}},
                 {{1, 3, 3}, {1, 3, 3}},
                 C(1, 1, 0, 0, 2, 2)});
    // While the frame is still coming in, its packets do: the rest of the
    // block is asked for only once they stop for a packet timeout.
    v.push_back({"FrameStillComingInIsNotAskedAgain",
                 L(1) + Ps(1, 1, 2) + P(1, 4) + Advance(20) + Ps(1, 5, 8) + Advance(21) + Timeout() + Advance(9) +
                     Ps(1, 9, 10) + Advance(41) + Timeout() + Advance(200) + Deliver(),
                 {{1, kIncomplete}},
                 {{1, 3, 3}, {1, 3, 3}, {1, 11, kRest}},
                 C(1, 1, 0, 0, 3, 3)});
    v.push_back({"WithinBlockGapCountsEveryPacket",
                 L(1) + P(1, 1) + Ps(1, 5, 10) + T(1, 11) + Ps(1, 2, 4),
                 {{1, 0}},
                 {{1, 2, 4}},
                 C(1, 0, 0, 0, 1, 3)});
    return v;
}

class GvspScript : public ::testing::TestWithParam<Case> {};

TEST_P(GvspScript, DeliversExpectedBuffersRequestsAndCounters) {
    const Case& c = GetParam();
    Runner r(c);
    r.Run();
    EXPECT_EQ(r.Got, c.Expected);
    EXPECT_EQ(r.m_Recorder.Requests, c.Resends);
    if (!c.Resends.empty()) {
        EXPECT_EQ(r.m_Recorder.Extended, c.Extended);
    }
    ExpectCounter(r.m_Stream, GvspStreamGetCounterBufferTotal, c.Count.Total, "buffers total");
    ExpectCounter(r.m_Stream, GvspStreamGetCounterBufferFailed, c.Count.Failed, "buffers failed");
    ExpectCounter(r.m_Stream, GvspStreamGetCounterBufferUnderruns, c.Count.Underruns, "underruns");
    ExpectCounter(r.m_Stream, GvspStreamGetCounterPacketsFailed, c.Count.PacketsFailed, "packets failed");
    ExpectCounter(r.m_Stream, GvspStreamGetCounterResendRequests, c.Count.Requests, "resend requests");
    ExpectCounter(r.m_Stream, GvspStreamGetCounterResendPackets, c.Count.ResendPackets, "resend packets");
}

INSTANTIATE_TEST_SUITE_P(Scripts, GvspScript, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.Name; });
}  // namespace

// GVSP packet sequences through the reassembly into attached buffers.
//
// Input: a header of stream and buffer sizes, then a script of packets, clock steps,
// time-outs, deliveries, retrievals, re-queues, re-attaches and flushes. Packet bytes are
// a function of (block, offset within the frame), so every byte a retrieved buffer holds
// can be traced: a buffer completed without error holds only its own block's bytes up
// to its data length, an incomplete one holds its block's bytes or what was there when it
// was queued, and nothing outside the filled lengths, nor any buffer that is not queued,
// is ever written. Areas are exact-size heap blocks, so a write past an end is an
// AddressSanitizer report.

#include "FuzzInput.h"

#include "gvsplib/GvspStream.h"

#include <memory>
#include <vector>

namespace {
// FUZZ_TRACE=1 prints the script as it runs, to read a crashing input.
const bool g_trace = std::getenv("FUZZ_TRACE") != nullptr;

uint64_t Mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// Byte `offset` of a frame area of block `block`; areas differ by `tag`.
uint8_t FrameByte(uint64_t block, uint64_t tag, uint64_t offset) {
    return static_cast<uint8_t>(Mix(block * 0x9E3779B97F4A7C15ULL ^ tag ^ (offset * 0x100000001B3ULL)));
}

constexpr uint64_t kData = 0;
constexpr uint64_t kLeader = 0x4C45414445520000ULL;
constexpr uint64_t kTrailer = 0x545241494C450000ULL;

struct Area {
    size_t size = 0;
    std::unique_ptr<uint8_t[]> bytes;
    std::vector<uint8_t> snapshot;  // content when last queued or retrieved

    void Make(size_t n, uint8_t fill) {
        size = n;
        bytes.reset(new uint8_t[n]);
        for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(fill + i * 7);
        Snap();
    }
    void Snap() { snapshot.assign(bytes.get(), bytes.get() + size); }
    bool Unchanged() const { return std::equal(snapshot.begin(), snapshot.end(), bytes.get()); }
};

enum class State { Detached, Attached, Queued };

struct Buffer {
    Area leader, data, trailer;
    GVSP_BUFFER_HANDLE handle = 0;
    State state = State::Detached;
};

struct Clock {
    GVSP_TIMER_TICKCOUNT now = 100000;
    static GVSP_TIMER_TICKCOUNT Tick(void* self) { return static_cast<Clock*>(self)->now; }
};

struct Resend {
    bool extended = false;
    static void OnResend(uint64_t, int extendedId, uint32_t first, uint32_t last, void* self) {
        FUZZ_CHECK(first <= last);
        FUZZ_CHECK((extendedId != 0) == static_cast<Resend*>(self)->extended);
    }
};

void Copy(void* destination, const void* source, size_t count, void*) { std::memcpy(destination, source, count); }

// Leader or trailer: filled bytes are the block's, the rest untouched.
void CheckSmallArea(const Area& a, size_t length, uint64_t block, uint64_t tag) {
    FUZZ_CHECK(length <= a.size);
    for (size_t i = 0; i < a.size; ++i) {
        if (i < length && block != 0)
            FUZZ_CHECK(a.bytes[i] == FrameByte(block, tag, i));
        else
            FUZZ_CHECK(a.bytes[i] == a.snapshot[i]);
    }
}

class Harness {
public:
    Harness(fuzz::Input& in) : m_in(in) {}

    ~Harness() {
        if (m_stream) GvspStreamDestroy(m_stream);
    }

    void Run() {
        const uint8_t flags = m_in.U8();
        m_extended = (flags & 1) != 0;
        m_resend.extended = m_extended;
        const uint32_t overhead = m_extended ? GVSP_PACKET_OVERHEAD_EXTENDED : GVSP_PACKET_OVERHEAD_STANDARD;
        // Mostly small packets so that frames span many of them.
        const uint32_t packetSize = (flags & 0x80) ? m_in.U16() : overhead + 1 + m_in.U8() % 96;
        const size_t nrBuffers = 1 + m_in.U8() % 6;
        const size_t maxData = m_in.U16() % 4097;
        m_maxData = maxData;

        FUZZ_CHECK(GvspStreamCreate(&m_resend, (flags & 2) ? &Resend::OnResend : nullptr, &m_stream) == 0);
        FUZZ_CHECK(GvspStreamSetTickSource(m_stream, &Clock::Tick, &m_clock) == 0);
        GvspStreamSetPacketTimeout(m_stream, 1 + m_in.U8());
        GvspStreamSetFrameRetention(m_stream, m_in.U8());
        GvspStreamSetDropEveryNthPayloadPacket(m_stream, (flags & 4) ? m_in.U8() % 8 : 0);
        GvspStreamSetCheckTestimage(m_stream, (flags & 8) ? 1 : 0);
        if (GvspStreamAllocResources(m_stream, static_cast<uint32_t>(nrBuffers), maxData, packetSize, m_extended) != 0)
            return;
        m_slot = GvspStreamGetPacketPayloadSize(m_stream);
        if (g_trace)
            std::fprintf(stderr, "slot %u buffers %zu max %zu ext %d\n", m_slot, nrBuffers, maxData, m_extended);
        FUZZ_CHECK(m_slot + overhead == packetSize);

        m_buffers.resize(nrBuffers);
        for (size_t i = 0; i < nrBuffers; ++i) {
            AttachNew(i, m_in.U16() % (maxData + 1));
            Queue(i);
        }

        while (!m_in.Empty()) Step();

        FUZZ_CHECK(GvspStreamFlush(m_stream) == 0);
        while (RetrieveOne()) {
        }
        for (const Buffer& b : m_buffers) {
            FUZZ_CHECK(b.state != State::Queued);  // every queued buffer came back once
            if (b.state == State::Attached)
                FUZZ_CHECK(b.leader.Unchanged() && b.data.Unchanged() && b.trailer.Unchanged());
        }
        GvspStreamFreeResources(m_stream);
    }

private:
    void AttachNew(size_t i, size_t dataSize) {
        Buffer& b = m_buffers[i];
        b.leader.Make(m_in.U8() % 64, 0x11);
        b.data.Make(dataSize, m_in.U8());
        b.trailer.Make(m_in.U8() % 64, 0x22);
        GVSP_BUFFER_HANDLE h = 0;
        const GXSTATUS st = GvspStreamAttach(m_stream, b.leader.bytes.get(), b.leader.size, b.data.bytes.get(),
                                             b.data.size, b.trailer.bytes.get(), b.trailer.size, &b, &h);
        // A buffer larger than the pool was made for grows the pool; only a frame with
        // more packets than a receive map can hold is refused.
        if (st != 0) {
            FUZZ_CHECK(dataSize > m_maxData && st == GX_E_NO_RESOURCES);
            b.state = State::Detached;
            return;
        }
        if (dataSize > m_maxData) m_maxData = dataSize;
        b.handle = h;
        b.state = State::Attached;
    }

    void Queue(size_t i) {
        Buffer& b = m_buffers[i];
        if (b.state != State::Attached) return;
        // Nobody wrote into it while the consumer held it.
        FUZZ_CHECK(b.leader.Unchanged() && b.data.Unchanged() && b.trailer.Unchanged());
        FUZZ_CHECK(GvspStreamQueue(m_stream, b.handle) == 0);
        b.leader.Snap();
        b.data.Snap();  // the test-image check may have filled it
        b.trailer.Snap();
        b.state = State::Queued;
    }

    bool RetrieveOne() {
        void* ctx = nullptr;
        size_t leaderLength = 0, dataLength = 0, trailerLength = 0;
        uint64_t block = 0;
        GXSTATUS status = 0;
        const GXSTATUS st =
            GvspStreamGetBuffer(m_stream, &ctx, &leaderLength, &dataLength, &trailerLength, &block, &status);
        if (st != 0) return false;
        Buffer* b = static_cast<Buffer*>(ctx);
        if (g_trace)
            std::fprintf(stderr, "retrieved %zu block %llu status %#x lengths %zu/%zu/%zu of %zu/%zu/%zu\n",
                         size_t(b - m_buffers.data()), (unsigned long long)block, status, leaderLength, dataLength,
                         trailerLength, b->leader.size, b->data.size, b->trailer.size);
        FUZZ_CHECK(b >= m_buffers.data() && b < m_buffers.data() + m_buffers.size());
        FUZZ_CHECK(b->state == State::Queued);
        b->state = State::Attached;
        FUZZ_CHECK(dataLength <= b->data.size);
        if (status == 0) FUZZ_CHECK(block != 0);
        CheckSmallArea(b->leader, leaderLength, block, kLeader);
        CheckSmallArea(b->trailer, trailerLength, block, kTrailer);
        for (size_t d = 0; d < b->data.size; ++d) {
            const uint8_t got = b->data.bytes[d];
            if (d >= dataLength || block == 0)
                FUZZ_CHECK(got == b->data.snapshot[d]);
            else if (status == 0)
                FUZZ_CHECK(got == FrameByte(block, kData, d));
            else
                FUZZ_CHECK(got == FrameByte(block, kData, d) || got == b->data.snapshot[d]);
        }
        b->leader.Snap();
        b->data.Snap();
        b->trailer.Snap();
        return true;
    }

    uint64_t PickBlock(uint8_t sel) {
        const uint64_t mask = m_extended ? ~0ULL : 0xFFFFULL;
        switch (sel & 3) {
            case 0:
                break;
            case 1:
                m_block = GvspNextBlockId(m_block, m_extended);
                break;
            case 2:
                return (m_block - 1 - (m_in.U8() % 4)) & mask;
            default:
                return m_extended ? m_in.U64() : m_in.U16();
        }
        return m_block & mask;
    }

    void Packet(uint8_t kind) {
        uint32_t format;
        switch (kind & 3) {
            case 0:
                format = GVSP_PACKETFORMAT_LEADER;
                break;
            case 1:
                format = GVSP_PACKETFORMAT_PAYLOAD;
                break;
            case 2:
                format = GVSP_PACKETFORMAT_TRAILER;
                break;
            default:
                format = m_in.U8() & 0x7F;  // the header's seven format bits
                break;
        }
        const uint16_t status = (kind & 4) ? m_in.U16() : 0;
        const bool extendedFlag = (kind & 8) ? !m_extended : m_extended;
        const uint64_t block = PickBlock(static_cast<uint8_t>(kind >> 4));
        uint32_t packetId = 0;
        if (format != GVSP_PACKETFORMAT_LEADER) {
            packetId = m_in.U8();
            if (packetId == 255) packetId = m_in.U32();
        }
        if (kind & 0x40) packetId = m_in.U8();    // leader with a packet id, trailer with any
        if (!extendedFlag) packetId &= 0xFFFFFF;  // all the standard header carries
        size_t length;
        const uint8_t lengthSel = m_in.U8();
        if (format == GVSP_PACKETFORMAT_PAYLOAD)
            length = lengthSel < 160 ? m_slot : m_in.U16() % (2 * m_slot + 9);
        else
            length = lengthSel;

        std::vector<uint8_t> header(GvspHeaderSize(m_extended), 0);
        const uint32_t fmtBits = (format & 0x7F) << 24;
        auto put = [&](size_t at, uint64_t v, int n) {
            for (int i = 0; i < n && at + i < header.size(); ++i)
                header[at + i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
        };
        put(0, status, 2);
        if (extendedFlag) {
            put(4, 0x80000000u | fmtBits, 4);
            put(8, block, 8);
            put(16, packetId, 4);
        } else {
            put(2, block & 0xFFFF, 2);
            put(4, fmtBits | (packetId & 0xFFFFFF), 4);
        }
        // What a camera of this block would send at this place of the frame.
        const uint64_t b = m_extended ? block : (block & 0xFFFF);
        std::unique_ptr<uint8_t[]> payload(new uint8_t[length]);
        for (size_t o = 0; o < length; ++o) {
            if (format == GVSP_PACKETFORMAT_LEADER)
                payload[o] = FrameByte(b, kLeader, o);
            else if (format == GVSP_PACKETFORMAT_TRAILER)
                payload[o] = FrameByte(b, kTrailer, o);
            else
                payload[o] = FrameByte(b, kData, uint64_t(packetId - 1) * m_slot + o);
        }
        if (g_trace)
            std::fprintf(stderr, "packet fmt %u status %#x ext %d block %llu id %u len %zu\n", format, status,
                         extendedFlag, (unsigned long long)block, packetId, length);
        FUZZ_CHECK(GvspStreamOnNetworkPacket(m_stream, header.data(), payload.get(), length, &Copy) == 0);
    }

    void Step() {
        const uint8_t op = m_in.U8();
        if (g_trace && op % 16 >= 9) std::fprintf(stderr, "op %u\n", op % 16);
        switch (op % 16) {
            case 9:
                m_clock.now += 1 + m_in.U8() * 2u;
                break;
            case 10:
                GvspStreamHandlePacketTimeout(m_stream);
                break;
            case 11:
                GvspStreamDeliverBuffers(m_stream);
                break;
            case 12:
                if (RetrieveOne() && (op & 0x10)) {
                    for (size_t i = 0; i < m_buffers.size(); ++i) Queue(i);
                }
                break;
            case 13:
                Queue(m_in.U8() % m_buffers.size());
                break;
            case 14:
                GvspStreamFlush(m_stream);
                break;
            case 15: {
                const size_t i = m_in.U8() % m_buffers.size();
                if (m_buffers[i].state == State::Attached) {
                    FUZZ_CHECK(GvspStreamDetach(m_stream, m_buffers[i].handle) == 0);
                    m_buffers[i].state = State::Detached;
                    AttachNew(i, m_in.U16() % 4200);  // larger than the pool was made for sometimes
                } else if (m_buffers[i].state == State::Detached)
                    AttachNew(i, m_in.U16() % 4200);
                break;
            }
            default:
                Packet(m_in.U8());
                break;
        }
    }

    fuzz::Input& m_in;
    GVSP_STREAM* m_stream = nullptr;
    Clock m_clock;
    Resend m_resend;
    bool m_extended = false;
    uint32_t m_slot = 0;
    size_t m_maxData = 0;
    uint64_t m_block = 1;
    std::vector<Buffer> m_buffers;
};
}  // namespace

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    Harness(in).Run();
    return 0;
}

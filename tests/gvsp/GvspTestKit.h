#pragma once
// Socket-free harness for the reassembly layer: packet builders, a manual
// clock, a resend recorder and guarded buffers.

#include "gvsplib/GvspStream.h"

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

namespace gvsptest {
struct ResendRequest {
    uint64_t Block;
    uint32_t First;
    uint32_t Last;
    bool operator==(const ResendRequest& o) const { return Block == o.Block && First == o.First && Last == o.Last; }
};

inline std::ostream& operator<<(std::ostream& os, const ResendRequest& r) {
    return os << "{" << r.Block << ", " << r.First << ", " << r.Last << "}";
}

// The deterministic content of a frame: every byte depends on block and offset.
inline uint8_t FrameByte(uint64_t block, size_t offset) {
    return static_cast<uint8_t>((offset * 131u) ^ (offset >> 8) ^ (block * 29u));
}

struct Packet {
    std::vector<uint8_t> Header;
    std::vector<uint8_t> Payload;
};

inline void PutBe(std::vector<uint8_t>& v, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// Builds a header of either form; fields are written exactly as given so
// tests can also produce malformed packets.
inline std::vector<uint8_t> MakeHeader(bool extended, uint16_t status, uint64_t block, uint32_t format,
                                       uint32_t packetId) {
    std::vector<uint8_t> h(extended ? 20 : 8, 0);
    PutBe(h, 0, status, 2);
    if (extended) {
        PutBe(h, 4, 0x80000000u | (format << 24), 4);
        PutBe(h, 8, block, 8);
        PutBe(h, 16, packetId, 4);
    } else {
        PutBe(h, 2, block, 2);
        PutBe(h, 4, (format << 24) | (packetId & 0xFFFFFF), 4);
    }
    return h;
}

struct Clock {
    GVSP_TIMER_TICKCOUNT Now = 1000;
    static GVSP_TIMER_TICKCOUNT Tick(void* self) { return static_cast<Clock*>(self)->Now; }
};

struct Recorder {
    std::vector<ResendRequest> Requests;
    bool Extended = false;
    static void OnResend(uint64_t block, int extended, uint32_t first, uint32_t last, void* self) {
        auto* r = static_cast<Recorder*>(self);
        r->Requests.push_back({block, first, last});
        r->Extended = extended != 0;
    }
};

// A caller buffer with guard bytes on both sides of each area.
struct GuardedBuffer {
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xA5;
    std::vector<uint8_t> Leader, Data, Trailer;

    GuardedBuffer(size_t leaderSize, size_t dataSize, size_t trailerSize)
        : Leader(leaderSize + 2 * kGuard, kGuardByte),
          Data(dataSize + 2 * kGuard, kGuardByte),
          Trailer(trailerSize + 2 * kGuard, kGuardByte) {}
    uint8_t* L() { return Leader.data() + kGuard; }
    uint8_t* D() { return Data.data() + kGuard; }
    uint8_t* T() { return Trailer.data() + kGuard; }

    static bool GuardsIntact(const std::vector<uint8_t>& v) {
        for (size_t i = 0; i < kGuard; ++i)
            if (v[i] != kGuardByte || v[v.size() - 1 - i] != kGuardByte) return false;
        return true;
    }
    bool GuardsIntact() const { return GuardsIntact(Leader) && GuardsIntact(Data) && GuardsIntact(Trailer); }
};
}  // namespace gvsptest

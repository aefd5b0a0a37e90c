#include "GvspPacket.h"

#include "ByteOrder.h"

namespace {
// The shared byte-order helpers under this file's names.
uint16_t Be16(const uint8_t* p) { return PlatformHelper::LoadBigEndian16(p); }
uint32_t Be32(const uint8_t* p) { return PlatformHelper::LoadBigEndian32(p); }
uint64_t Be64(const uint8_t* p) { return PlatformHelper::LoadBigEndian64(p); }
}  // namespace

GVSP_PACKET_HEADER GvspDecodeHeader(const uint8_t* p, bool streamExtendedId) {
    GVSP_PACKET_HEADER h{};
    h.Status = Be16(p);
    const uint32_t info = Be32(p + 4);
    h.ExtendedId = (info & GVSP_PACKETINFO_EXTENDED_ID) != 0;
    h.Format = (info >> 24) & 0x7F;
    if (h.ExtendedId != streamExtendedId) return h;  // a form mismatch is rejected by the caller; the rest is not read
    if (h.ExtendedId) {
        h.BlockId = Be64(p + 8);
        h.PacketId = Be32(p + 16);
    } else {
        h.BlockId = Be16(p + 2);
        h.PacketId = info & 0x00FFFFFFu;
    }
    return h;
}

int64_t GvspBlockDistance(uint64_t a, uint64_t b, bool extendedId) {
    if (extendedId) {
        // Ids exactly half the space apart count as far behind; never INT64_MIN,
        // so callers may negate the distance.
        const uint64_t d = a - b;
        return d == (uint64_t(1) << 63) ? -INT64_MAX : static_cast<int64_t>(d);
    }
    return static_cast<int16_t>(static_cast<uint16_t>(a - b));
}

uint64_t GvspNextBlockId(uint64_t b, bool extendedId) {
    if (extendedId) return b + 1 == 0 ? 1 : b + 1;
    const uint64_t n = (b + 1) & 0xFFFF;
    return n == 0 ? 1 : n;
}

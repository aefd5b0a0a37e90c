#pragma once
// GVSP packet header: decoding of the standard (8-byte) and extended-id
// (20-byte) forms, and the constants the reassembly works with.

#include <cstddef>
#include <cstdint>

enum GVSP_PACKETFORMAT : uint32_t {
    GVSP_PACKETFORMAT_LEADER = 1,
    GVSP_PACKETFORMAT_TRAILER = 2,
    GVSP_PACKETFORMAT_PAYLOAD = 3,
};

constexpr size_t GVSP_HEADER_SIZE_STANDARD = 8;
constexpr size_t GVSP_HEADER_SIZE_EXTENDED = 20;
// IPv4 + UDP + GVSP header: what a packet of the stream channel's packet
// size leaves for payload.
constexpr uint32_t GVSP_PACKET_OVERHEAD_STANDARD = 36;
constexpr uint32_t GVSP_PACKET_OVERHEAD_EXTENDED = 48;

constexpr uint32_t GVSP_PACKETINFO_EXTENDED_ID = 0x80000000u;
// Device status with bit 15 set is an error; anything else is informational.
constexpr uint16_t GVSP_STATUS_ERROR_BIT = 0x8000;

// One decoded header; numeric fields in host order.
struct GVSP_PACKET_HEADER {
    uint16_t Status;
    bool ExtendedId;
    uint32_t Format;    // packet-format byte without its top bit
    uint64_t BlockId;   // 16 bits wide in the standard form
    uint32_t PacketId;  // 24 bits wide in the standard form
};

inline size_t GvspHeaderSize(bool extendedId) {
    return extendedId ? GVSP_HEADER_SIZE_EXTENDED : GVSP_HEADER_SIZE_STANDARD;
}

// Decodes the header at p. The caller guarantees GvspHeaderSize(extendedId)
// readable bytes; the form actually used is the one the packet announces,
// which is only decoded fully when it matches the stream's form.
GVSP_PACKET_HEADER GvspDecodeHeader(const uint8_t* p, bool streamExtendedId);

// Signed distance a - b between two block ids: positive when a is newer.
// 16-bit ids compare across the wrap.
int64_t GvspBlockDistance(uint64_t a, uint64_t b, bool extendedId);

// The block id after b: 16-bit ids wrap from 65535 to 1, skipping 0.
uint64_t GvspNextBlockId(uint64_t b, bool extendedId);

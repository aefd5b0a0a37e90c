#include "GvcpCodec.h"

namespace gevemu {
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void WriteU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void WriteU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

bool DecodeCommand(const uint8_t* data, size_t size, CommandPacket* packet) {
    if (size < kHeaderSize || data[0] != 0x42) return false;
    packet->flags = data[1];
    packet->command = ReadU16(data + 2);
    packet->length = ReadU16(data + 4);
    packet->requestId = ReadU16(data + 6);
    if (size < kHeaderSize + packet->length) return false;
    packet->body = data + kHeaderSize;
    return true;
}

std::vector<uint8_t> EncodeAck(uint16_t status, uint16_t ackCode, uint16_t ackId, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(kHeaderSize + body.size());
    WriteU16(&out[0], status);
    WriteU16(&out[2], ackCode);
    WriteU16(&out[4], uint16_t(body.size()));
    WriteU16(&out[6], ackId);
    for (size_t i = 0; i < body.size(); ++i) out[kHeaderSize + i] = body[i];
    return out;
}

std::vector<uint8_t> EncodeCommand(uint16_t command, uint16_t requestId, const std::vector<uint8_t>& body,
                                   uint8_t flags) {
    std::vector<uint8_t> out(kHeaderSize + body.size());
    out[0] = 0x42;
    out[1] = flags;
    WriteU16(&out[2], command);
    WriteU16(&out[4], uint16_t(body.size()));
    WriteU16(&out[6], requestId);
    for (size_t i = 0; i < body.size(); ++i) out[kHeaderSize + i] = body[i];
    return out;
}
}  // namespace gevemu

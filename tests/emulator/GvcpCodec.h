#pragma once
// The emulator's own GVCP encoders and decoders. Deliberately independent of
// the producer's transport, so that one misreading cannot hide on both sides.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gevemu {
constexpr uint16_t kGvcpPort = 3956;
constexpr size_t kHeaderSize = 8;

enum Command : uint16_t {
    kDiscoveryCmd = 0x0002,
    kDiscoveryAck = 0x0003,
    kPacketResendCmd = 0x0040,
    kReadRegCmd = 0x0080,
    kReadRegAck = 0x0081,
    kWriteRegCmd = 0x0082,
    kWriteRegAck = 0x0083,
    kReadMemCmd = 0x0084,
    kReadMemAck = 0x0085,
    kWriteMemCmd = 0x0086,
    kWriteMemAck = 0x0087,
};

enum Status : uint16_t {
    kStatusSuccess = 0x0000,
    kStatusNotImplemented = 0x8001,
    kStatusInvalidParameter = 0x8002,
    kStatusInvalidAddress = 0x8003,
    kStatusWriteProtect = 0x8004,
    kStatusBadAlignment = 0x8005,
    kStatusAccessDenied = 0x8006,
    kStatusBusy = 0x8007,
    kStatusBadHeader = 0x800E,
    kStatusError = 0x8FFF,
};

struct CommandPacket {
    uint8_t flags = 0;
    uint16_t command = 0;
    uint16_t length = 0;
    uint16_t requestId = 0;
    const uint8_t* body = nullptr;  // length bytes (checked against the datagram)
};

uint16_t ReadU16(const uint8_t* p);
uint32_t ReadU32(const uint8_t* p);
void WriteU16(uint8_t* p, uint16_t v);
void WriteU32(uint8_t* p, uint32_t v);

// False when the datagram is not a well-formed GVCP command.
bool DecodeCommand(const uint8_t* data, size_t size, CommandPacket* packet);

std::vector<uint8_t> EncodeAck(uint16_t status, uint16_t ackCode, uint16_t ackId, const std::vector<uint8_t>& body);
// A command (used by tests that play a host).
std::vector<uint8_t> EncodeCommand(uint16_t command, uint16_t requestId, const std::vector<uint8_t>& body,
                                   uint8_t flags = 0x01);
}  // namespace gevemu

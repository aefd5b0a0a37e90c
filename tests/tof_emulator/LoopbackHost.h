// A GVCP host on loopback for tests of the emulator, speaking only the emulator's own codec.
#ifndef TESTS_TOF_EMULATOR_LOOPBACKHOST_H
#define TESTS_TOF_EMULATOR_LOOPBACKHOST_H

#include "GvcpCodec.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace gevemu {

// A host with a UDP socket of its own on loopback.
class LoopbackHost {
public:
    explicit LoopbackHost(const sockaddr_in& device) : m_device(device) {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    ~LoopbackHost() { close(m_fd); }
    LoopbackHost(const LoopbackHost&) = delete;
    LoopbackHost& operator=(const LoopbackHost&) = delete;

    std::vector<uint8_t> Transact(uint16_t command, const std::vector<uint8_t>& body) {
        const std::vector<uint8_t> datagram = EncodeCommand(command, ++m_id, body);
        sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&m_device),
               sizeof m_device);
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, 500) <= 0) return {};
        std::vector<uint8_t> buffer(2048);
        const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), 0);
        buffer.resize(n > 0 ? size_t(n) : 0);
        return buffer;
    }
    uint16_t ReadReg(uint32_t address, uint32_t* value) {
        std::vector<uint8_t> body(4);
        WriteU32(body.data(), address);
        const std::vector<uint8_t> ack = Transact(kReadRegCmd, body);
        if (ack.size() < kHeaderSize) return 0xFFFF;
        if (ack.size() >= 12 && value) *value = ReadU32(&ack[8]);
        return ReadU16(&ack[0]);
    }
    uint16_t WriteReg(uint32_t address, uint32_t value) {
        std::vector<uint8_t> body(8);
        WriteU32(body.data(), address);
        WriteU32(body.data() + 4, value);
        const std::vector<uint8_t> ack = Transact(kWriteRegCmd, body);
        return ack.size() < kHeaderSize ? 0xFFFF : ReadU16(&ack[0]);
    }
    // A little-endian feature register written as its bytes travel (WRITEREG carries them
    // in order).
    uint16_t WriteLE(uint32_t address, uint32_t value) {
        const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        return WriteReg(address, ReadU32(b));
    }
    uint16_t ReadMem(uint32_t address, size_t size, std::vector<uint8_t>* out) {
        out->clear();
        for (size_t done = 0; done < size;) {
            const uint16_t count = uint16_t(std::min<size_t>(512, size - done));
            std::vector<uint8_t> body(8, 0);
            WriteU32(body.data(), uint32_t(address + done));
            WriteU16(body.data() + 6, count);
            const std::vector<uint8_t> ack = Transact(kReadMemCmd, body);
            if (ack.size() < kHeaderSize) return 0xFFFF;
            if (ReadU16(&ack[0]) != kStatusSuccess) return ReadU16(&ack[0]);
            if (ack.size() != kHeaderSize + 4 + count) return 0xFFFE;
            out->insert(out->end(), ack.begin() + kHeaderSize + 4, ack.end());
            done += count;
        }
        return kStatusSuccess;
    }
    uint32_t ReadLE(uint32_t address) {
        std::vector<uint8_t> b;
        EXPECT_EQ(ReadMem(address, 4, &b), kStatusSuccess) << std::hex << address;
        return b.size() == 4 ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0;
    }
    float ReadFloat(uint32_t address) {
        const uint32_t bits = ReadLE(address);
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    int m_fd = -1;
    sockaddr_in m_device;
    uint16_t m_id = 0;
};

}  // namespace gevemu

#endif

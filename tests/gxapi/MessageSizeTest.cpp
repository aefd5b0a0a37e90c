// Request layout and chunk sizes as they appear on the wire, captured by a
// scripted device on loopback that decodes requests by hand.
#include "gxapi/ControlChannel.h"
#include "gxapi/GvcpTypes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
struct Seen {
    uint16_t command;
    size_t datagram;  // bytes on the wire
    uint16_t length;  // header Length field
    uint16_t id;
    uint8_t key;
    uint8_t flags;
};

uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void PutBe16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = uint8_t(x >> 8);
    v[at + 1] = uint8_t(x);
}

void PutBe32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    PutBe16(v, at, uint16_t(x >> 16));
    PutBe16(v, at + 2, uint16_t(x));
}

// Answers every command correctly and records what it received.
class ScriptedDevice {
public:
    explicit ScriptedDevice(uint32_t capabilities) : m_capabilities(capabilities) {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_thread = std::thread([this] { Run(); });
    }
    ~ScriptedDevice() {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    std::vector<Seen> Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Seen> seen;
        seen.swap(m_seen);
        return seen;
    }

    sockaddr_in address{};

private:
    void Run() {
        std::vector<uint8_t> in(2048);
        while (!m_stop) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (poll(&pfd, 1, 20) <= 0) continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = recvfrom(m_fd, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 8) continue;
            const Seen seen{Be16(&in[2]), size_t(n), Be16(&in[4]), Be16(&in[6]), in[0], in[1]};
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_seen.push_back(seen);
            }
            std::vector<uint8_t> ack(8);
            switch (seen.command) {
                case GEV_READREG_CMD:
                    for (size_t off = 0; off + 4 <= seen.length; off += 4) {
                        const uint32_t reg = Be32(&in[8 + off]);
                        ack.resize(ack.size() + 4);
                        PutBe32(ack, ack.size() - 4,
                                reg == GEV_REG_GVCP_CAPABILITY ? m_capabilities
                                : reg == GEV_REG_DEVICE_MODE   ? 0x80000000u
                                                               : reg);
                    }
                    break;
                case GEV_READMEM_CMD: {
                    const uint16_t count = Be16(&in[14]);
                    ack.resize(12 + count, 0xAB);
                    std::copy(&in[8], &in[12], &ack[8]);
                    break;
                }
                default:
                    ack.resize(12, 0);
                    break;
            }
            PutBe16(ack, 2, uint16_t(seen.command + 1));
            PutBe16(ack, 4, uint16_t(ack.size() - 8));
            PutBe16(ack, 6, seen.id);
            sendto(m_fd, ack.data(), ack.size(), 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
        }
    }

    int m_fd = -1;
    uint32_t m_capabilities;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Seen> m_seen;
    std::thread m_thread;
};

enum class Op { ReadReg, WriteReg, ReadMem, WriteMem };

struct SizeCase {
    const char* name;
    uint32_t capabilities;
    Op op;
    size_t count;                   // registers or bytes
    std::vector<size_t> datagrams;  // request sizes on the wire, in order
    uint16_t command;
};

class MessageSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(MessageSizes, RequestsOnTheWire) {
    const SizeCase& c = GetParam();
    ScriptedDevice device(c.capabilities);
    Gx::ControlChannel* channel = nullptr;
    ASSERT_EQ(Gx::ControlChannel::Create(reinterpret_cast<const sockaddr*>(&device.address), GEV_CONTROL_ACCESS, 60000,
                                         &channel),
              0u);
    // Opening: privilege, heartbeat timeout, device mode, capabilities.
    const std::vector<Seen> opening = device.Take();
    ASSERT_GE(opening.size(), 4u);
    EXPECT_EQ(opening[0].command, GEV_WRITEREG_CMD);
    EXPECT_EQ(opening[0].id, 1);

    std::vector<uint32_t> addresses(c.count);
    std::vector<uint32_t> values(c.count, 7);
    for (size_t i = 0; i < c.count; ++i) addresses[i] = 0xB000 + 4 * uint32_t(i);
    std::vector<uint8_t> bytes(c.count, 0x11);
    GXSTATUS status = 0;
    switch (c.op) {
        case Op::ReadReg:
            status = channel->ReadReg(addresses.data(), values.data(), c.count);
            EXPECT_EQ(values.back(), addresses.back());  // the device echoes the address
            break;
        case Op::WriteReg:
            status = channel->WriteReg(addresses.data(), values.data(), c.count);
            break;
        case Op::ReadMem:
            status = channel->ReadMem(0xB000, bytes.data(), c.count);
            EXPECT_EQ(bytes.back(), 0xAB);
            break;
        case Op::WriteMem:
            status = channel->WriteMem(0xB000, bytes.data(), c.count);
            break;
    }
    EXPECT_EQ(status, 0u);
    const std::vector<Seen> seen = device.Take();
    std::vector<size_t> sizes;
    uint16_t previousId = opening.back().id;
    for (const Seen& s : seen) {
        sizes.push_back(s.datagram);
        EXPECT_EQ(s.command, c.command);
        EXPECT_EQ(s.key, 0x42);
        EXPECT_EQ(s.flags, 0x01);
        EXPECT_EQ(s.length + 8u, s.datagram);
        EXPECT_EQ(s.id, uint16_t(previousId + 1));
        previousId = s.id;
    }
    EXPECT_EQ(sizes, c.datagrams);
    channel->Destroy();
}

const uint32_t kAll = 0x3;         // concatenation and WRITEMEM
const uint32_t kNoConcat = 0x2;    // WRITEMEM only
const uint32_t kNoWriteMem = 0x1;  // concatenation only

INSTANTIATE_TEST_SUITE_P(
    Table, MessageSizes,
    testing::Values(
        SizeCase{"ReadReg1", kAll, Op::ReadReg, 1, {12}, GEV_READREG_CMD},
        SizeCase{"ReadReg135", kAll, Op::ReadReg, 135, {548}, GEV_READREG_CMD},
        SizeCase{"ReadReg300", kAll, Op::ReadReg, 300, {548, 548, 128}, GEV_READREG_CMD},
        SizeCase{"ReadReg3NoConcat", kNoConcat, Op::ReadReg, 3, {12, 12, 12}, GEV_READREG_CMD},
        SizeCase{"WriteReg67", kAll, Op::WriteReg, 67, {544}, GEV_WRITEREG_CMD},
        SizeCase{"WriteReg68", kAll, Op::WriteReg, 68, {544, 16}, GEV_WRITEREG_CMD},
        SizeCase{"WriteReg2NoConcat", kNoConcat, Op::WriteReg, 2, {16, 16}, GEV_WRITEREG_CMD},
        SizeCase{"ReadMem536", kAll, Op::ReadMem, 536, {16}, GEV_READMEM_CMD},
        SizeCase{"ReadMem2048", kAll, Op::ReadMem, 2048, {16, 16, 16, 16}, GEV_READMEM_CMD},
        SizeCase{"WriteMem536", kAll, Op::WriteMem, 536, {548}, GEV_WRITEMEM_CMD},
        SizeCase{"WriteMem540", kAll, Op::WriteMem, 540, {548, 16}, GEV_WRITEMEM_CMD},
        SizeCase{"WriteMem1000Emulated", kNoWriteMem, Op::WriteMem, 1000, {544, 544, 544, 400}, GEV_WRITEREG_CMD}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });
}  // namespace

namespace {
TEST(RequestIds, RunFromOneTo65535AndWrapToOne) {
    ScriptedDevice device(0x3);
    Gx::ControlChannel* channel = nullptr;
    ASSERT_EQ(Gx::ControlChannel::Create(reinterpret_cast<const sockaddr*>(&device.address), 0, 600000, &channel), 0u);
    const uint32_t address = GEV_REG_HEARTBEAT_TIMEOUT;
    uint32_t value = 0;
    std::vector<Seen> seen = device.Take();
    // Reach the end of the id space in batches, checking every id on the way.
    uint16_t expected = uint16_t(seen.back().id + 1);
    uint16_t previous = seen.back().id;
    size_t total = seen.size();
    while (total < 65535 + 3) {
        const size_t requests = std::min<size_t>(4096, 65535 + 3 - total);
        for (size_t i = 0; i < requests; ++i) ASSERT_EQ(channel->ReadReg(&address, &value, 1), 0u);
        seen = device.Take();
        for (const Seen& s : seen) {
            // A retry after a late answer (a loaded machine) repeats its request's id.
            if (s.id == previous) continue;
            previous = s.id;
            ++total;
            ASSERT_EQ(s.id, expected);
            ASSERT_NE(s.id, 0);
            expected = expected == 65535 ? 1 : uint16_t(expected + 1);
        }
    }
    EXPECT_EQ(expected, 4);  // ids 65535, 1, 2 and 3 went out last
    channel->Destroy();
}
}  // namespace

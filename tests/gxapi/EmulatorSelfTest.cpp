// The camera emulator on its own, driven by a raw UDP host on loopback that
// uses only the emulator's codec (never the producer's transport).
#include "Emulator.h"
#include "FaultScript.h"
#include "GvcpCodec.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using namespace gevemu;
using namespace std::chrono_literals;

// One host: a UDP socket of its own, so each host has its own address/port.
class Host {
public:
    explicit Host(const sockaddr_in& device) : m_device(device) {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    ~Host() { close(m_fd); }

    void Send(const std::vector<uint8_t>& datagram) {
        sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&m_device),
               sizeof m_device);
    }
    // The next datagram within the time-out, or an empty vector.
    std::vector<uint8_t> Receive(int timeoutMs = 300) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, timeoutMs) <= 0) return {};
        std::vector<uint8_t> buffer(2048);
        const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), 0);
        buffer.resize(n > 0 ? size_t(n) : 0);
        return buffer;
    }
    std::vector<uint8_t> Transact(uint16_t command, const std::vector<uint8_t>& body) {
        Send(EncodeCommand(command, ++m_id, body));
        return Receive();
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
    uint16_t LastId() const { return m_id; }

private:
    int m_fd = -1;
    sockaddr_in m_device;
    uint16_t m_id = 0;
};

class EmulatorSelf : public testing::Test {
protected:
    void Start(const std::string& faults = "", uint32_t capabilities = 0xC0000007) {
        EmulatorConfig config;
        config.bindAddress = "127.0.0.1";
        config.port = 0;
        config.faults = faults;
        config.capabilities = capabilities;
        config.identity.serial = "SELF0001";
        emulator = std::make_unique<Emulator>(config);
        std::string error;
        ASSERT_TRUE(emulator->Start(&error)) << error;
        address = emulator->Address();
    }
    std::unique_ptr<Emulator> emulator;
    sockaddr_in address{};
};

TEST_F(EmulatorSelf, AnswersDiscoveryWithItsIdentity) {
    Start();
    Host host(address);
    host.Send(EncodeCommand(kDiscoveryCmd, 0xFFFF, {}));
    const std::vector<uint8_t> ack = host.Receive();
    ASSERT_EQ(ack.size(), 256u);
    EXPECT_EQ(ReadU16(&ack[2]), kDiscoveryAck);
    EXPECT_EQ(ReadU16(&ack[4]), 248);
    EXPECT_EQ(ReadU16(&ack[6]), 0xFFFF);
    EXPECT_EQ(ReadU32(&ack[8]), 0x00020000u);
    EXPECT_EQ(ReadU32(&ack[12]) >> 31, 1u);
    EXPECT_EQ(ReadU32(&ack[16]), 0x0000024Bu);
    EXPECT_EQ(ReadU32(&ack[44]), 0x7F000001u);  // current IP: the bind address
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ack[80])), "Kivra");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ack[112])), "GevEmulator");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ack[224]), 8), "SELF0001");
    EXPECT_EQ(emulator->DiscoveryCount(), 1u);
}

TEST_F(EmulatorSelf, BootstrapRegisters) {
    Start();
    Host host(address);
    const struct {
        uint32_t address;
        uint32_t value;
        uint16_t status;
    } cases[] = {
        {0x0000, 0x00020000, 0},
        {0x0934, 0xC0000007, 0},
        {0x0938, 3000, 0},
        {0x0940, 1000000000, 0},
        {0x0A00, 0, 0},
        {0x0D04, 1500, 0},
        {kRegWidth, 640, 0},
        {kRegPayloadSize, 640 * 480, 0},
        {0x5000, 0, kStatusInvalidAddress},
        {0x0002, 0, kStatusBadAlignment},
    };
    for (const auto& c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(host.ReadReg(c.address, &value), c.status) << std::hex << c.address;
        if (c.status == 0) {
            EXPECT_EQ(value, c.value) << std::hex << c.address;
        }
    }
}

TEST_F(EmulatorSelf, PrivilegeRules) {
    Start();
    Host a(address);
    Host b(address);
    EXPECT_EQ(b.WriteReg(kRegWidth, 320), kStatusAccessDenied);  // nobody controls: still no writes
    EXPECT_EQ(a.WriteReg(0x0A00, 2), 0);
    EXPECT_EQ(b.WriteReg(0x0A00, 2), kStatusAccessDenied);
    EXPECT_EQ(b.WriteReg(kRegWidth, 320), kStatusAccessDenied);
    uint32_t value = 0;
    EXPECT_EQ(b.ReadReg(kRegWidth, &value), 0);  // control access lets monitors read
    EXPECT_EQ(a.WriteReg(kRegWidth, 320), 0);
    EXPECT_EQ(a.ReadReg(kRegPayloadSize, &value), 0);
    EXPECT_EQ(value, 320u * 480u);
    EXPECT_EQ(a.WriteReg(kRegPayloadSize, 1), kStatusWriteProtect);
    EXPECT_EQ(a.WriteReg(0x0A00, 1), 0);  // exclusive
    EXPECT_EQ(b.ReadReg(kRegWidth, &value), kStatusAccessDenied);
    EXPECT_EQ(a.WriteReg(0x0A00, 0), 0);  // release
    EXPECT_EQ(b.WriteReg(0x0A00, 1), 0);
    EXPECT_EQ(emulator->Register(0x0A00), 1u);
}

TEST_F(EmulatorSelf, HeartbeatExpiryDropsControl) {
    Start();
    Host a(address);
    EXPECT_EQ(a.WriteReg(0x0A00, 2), 0);
    EXPECT_EQ(a.WriteReg(0x0938, 500), 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(a.WriteReg(0x0938, 500), 0);  // a heartbeat in time keeps control
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(emulator->Register(0x0A00), 2u);
    EXPECT_EQ(emulator->ControlDropCount(), 0u);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(emulator->Register(0x0A00), 0u);
    EXPECT_EQ(emulator->ControlDropCount(), 1u);
    Host b(address);
    EXPECT_EQ(b.WriteReg(0x0A00, 2), 0);
}

TEST_F(EmulatorSelf, RepeatedRequestIdGetsTheStoredAcknowledge) {
    Start();
    Host a(address);
    ASSERT_EQ(a.WriteReg(0x0A00, 2), 0);
    std::vector<uint8_t> body(8);
    WriteU32(body.data(), kScratchBase);
    WriteU32(body.data() + 4, 1);
    const std::vector<uint8_t> command = EncodeCommand(kWriteRegCmd, 77, body);
    a.Send(command);
    const std::vector<uint8_t> first = a.Receive();
    ASSERT_EQ(first.size(), 12u);
    emulator->SetRegister(kScratchBase, 5);  // changed on the device meanwhile
    a.Send(command);                         // a retry of the same request
    EXPECT_EQ(a.Receive(), first);
    EXPECT_EQ(emulator->Register(kScratchBase), 5u) << "a retry must not execute again";
}

TEST_F(EmulatorSelf, CommandValidation) {
    Start("", 0xC0000004);  // no concatenation, no WRITEMEM
    Host a(address);
    ASSERT_EQ(a.WriteReg(0x0A00, 2), 0);
    std::vector<uint8_t> two(8);
    WriteU32(two.data(), kRegWidth);
    WriteU32(two.data() + 4, kRegHeight);
    std::vector<uint8_t> ack = a.Transact(kReadRegCmd, two);
    ASSERT_GE(ack.size(), 8u);
    EXPECT_EQ(ReadU16(&ack[0]), kStatusInvalidParameter);  // concatenation not announced

    std::vector<uint8_t> mem(12);
    WriteU32(mem.data(), kScratchBase);
    ack = a.Transact(kWriteMemCmd, mem);
    ASSERT_GE(ack.size(), 8u);
    EXPECT_EQ(ReadU16(&ack[0]), kStatusNotImplemented);
    EXPECT_EQ(ReadU16(&ack[2]), kWriteMemAck);

    std::vector<uint8_t> read(8);
    WriteU32(read.data(), kScratchBase);
    WriteU16(read.data() + 6, 540);
    ack = a.Transact(kReadMemCmd, read);
    ASSERT_GE(ack.size(), 8u);
    EXPECT_EQ(ReadU16(&ack[0]), kStatusInvalidParameter);

    ack = a.Transact(0x0100, {});
    ASSERT_GE(ack.size(), 8u);
    EXPECT_EQ(ReadU16(&ack[0]), kStatusNotImplemented);

    // A header announcing more bytes than the datagram holds gets no answer.
    std::vector<uint8_t> broken = EncodeCommand(kReadRegCmd, 99, {0, 0, 0, 0});
    WriteU16(&broken[4], 40);
    a.Send(broken);
    EXPECT_TRUE(a.Receive(100).empty());
}

TEST_F(EmulatorSelf, FaultsApplyToTheNumberedRequest) {
    Start("drop@2 wrong-id@3 short@4:6 status@5:0x8003");
    Host a(address);
    uint32_t value = 0;
    EXPECT_EQ(a.ReadReg(kRegWidth, &value), 0);
    EXPECT_EQ(a.ReadReg(kRegWidth, &value), 0xFFFF);  // dropped
    a.Send(EncodeCommand(kReadRegCmd, 500, {0, 0, 0xA0, 0}));
    std::vector<uint8_t> ack = a.Receive();
    ASSERT_EQ(ack.size(), 12u);
    EXPECT_EQ(ReadU16(&ack[6]), 501);
    a.Send(EncodeCommand(kReadRegCmd, 600, {0, 0, 0xA0, 0}));
    EXPECT_EQ(a.Receive().size(), 6u);
    EXPECT_EQ(a.ReadReg(kRegWidth, &value), kStatusInvalidAddress);
    EXPECT_EQ(a.ReadReg(kRegWidth, &value), 0);
}

TEST(FaultScript, ParsesAndRejects) {
    const struct {
        const char* script;
        bool valid;
    } cases[] = {
        {"", true},
        {"drop@1", true},
        {"drop@%3; delay@2-4:10, random-drop:0.5 discovery-junk:5 discovery-repeat:100 discovery-silent", true},
        {"status@1:0x8006", true},
        {"junk@2:3", true},
        {"junk@2", false},
        {"bogus@1", false},
        {"drop@0", false},
        {"drop@3-2", false},
        {"delay@1", false},
        {"drop@1:5", false},
        {"random-drop:2", false},
        {"drop@%0", false},
        {"discovery-junk", false},
    };
    for (const auto& c : cases) {
        FaultScript script;
        std::string error;
        EXPECT_EQ(script.Parse(c.script, 1, &error), c.valid) << c.script << ": " << error;
    }
}

TEST(FaultScript, PeriodicAndSeededFaults) {
    FaultScript periodic;
    ASSERT_TRUE(periodic.Parse("drop@%3 silence@10", 1, nullptr));
    for (uint32_t n = 1; n <= 12; ++n) {
        const FaultPlan plan = periodic.NextControlRequest();
        EXPECT_EQ(plan.drop, n % 3 == 0) << n;
        EXPECT_EQ(plan.silence, n >= 10) << n;
    }
    auto sequence = [](uint32_t seed) {
        FaultScript script;
        script.Parse("random-drop:0.5", seed, nullptr);
        std::string drops;
        for (int i = 0; i < 64; ++i) drops += script.NextControlRequest().drop ? '1' : '0';
        return drops;
    };
    EXPECT_EQ(sequence(7), sequence(7));
    EXPECT_NE(sequence(7), sequence(8));
    EXPECT_NE(sequence(7).find('1'), std::string::npos);
    EXPECT_NE(sequence(7).find('0'), std::string::npos);
}
}  // namespace

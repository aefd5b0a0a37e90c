// The answers one list update keeps from a discovery: one per device, a bounded number in
// all, also while a hostile peer floods the link with valid acknowledges.
#include "DiscoveryAnswers.h"

#include "gxapi/EnumCollector.h"
#include "gxapi/Socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

GEV_DISCOVERY_INFO Info(uint64_t mac) {
    GEV_DISCOVERY_INFO info;
    std::memset(&info, 0, sizeof(info));
    info.DeviceMacAddress.High = static_cast<uint16_t>(mac >> 32);
    info.DeviceMacAddress.Low = static_cast<uint32_t>(mac);
    return info;
}

sockaddr_in Address(uint32_t hostOrder) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(3956);
    a.sin_addr.s_addr = htonl(hostOrder);
    return a;
}

void Offer(CDiscoveryAnswers& answers, uint32_t device, uint64_t mac, uint32_t iface = 0xC0A80101) {
    const GEV_DISCOVERY_INFO info = Info(mac);
    const sockaddr_in d = Address(device);
    const sockaddr_in i = Address(iface);
    EXPECT_EQ(answers.EnumCallback(reinterpret_cast<const sockaddr*>(&d), &info, reinterpret_cast<const sockaddr*>(&i)),
              GX_STATUS_SUCCESS);
}

TEST(DiscoveryAnswers, OneAnswerPerAddressAndMac) {
    const uint32_t ip = 0xC0A80002;
    const uint64_t mac = 0x00AABBCCDDEEull;
    const struct {
        const char* what;
        uint32_t secondIp;
        uint64_t secondMac;
        size_t kept;
    } cases[] = {
        {"the same device again", ip, mac, 1},
        {"another address, same MAC", ip + 1, mac, 2},
        {"same address, another MAC", ip, mac + 1, 2},
        {"another MAC in the high half", ip, mac ^ 0x010000000000ull, 2},
    };
    for (const auto& c : cases) {
        CDiscoveryAnswers answers;
        Offer(answers, ip, mac, 0x0A000001);
        for (int i = 0; i < 3; ++i) Offer(answers, c.secondIp, c.secondMac, 0x0B000001);
        EXPECT_EQ(answers.Answers().size(), c.kept) << c.what;
        EXPECT_EQ(answers.Answers().front().iface.sin_addr.s_addr, htonl(0x0A000001)) << "the first answer stays";
    }
}

TEST(DiscoveryAnswers, NoMoreThanTheBound) {
    CDiscoveryAnswers answers;
    for (uint64_t n = 0; n < 3 * CDiscoveryAnswers::kMaxAnswers; ++n) Offer(answers, 0x0A000000 + uint32_t(n), n);
    EXPECT_EQ(answers.Answers().size(), CDiscoveryAnswers::kMaxAnswers);
    EXPECT_EQ(CDiscoveryAnswers::kMaxAnswers, 1024u);
    EXPECT_EQ(answers.Answers().back().device.sin_addr.s_addr, htonl(0x0A000000 + 1023)) << "the first ones are kept";
}

// A DISCOVERY acknowledge as a device sends it (big-endian).
std::vector<uint8_t> Ack(uint64_t mac) {
    std::vector<uint8_t> a(256, 0);
    a[3] = 0x03;  // DISCOVERY_ACK
    a[5] = 248;
    a[6] = a[7] = 0xFF;
    a[8 + 10] = uint8_t(mac >> 40);
    a[8 + 11] = uint8_t(mac >> 32);
    for (int i = 0; i < 4; ++i) a[8 + 12 + i] = uint8_t(mac >> (24 - 8 * i));
    std::memcpy(&a[80], "Flood", 5);
    return a;
}

// A peer on the loopback link floods valid acknowledges while one discovery collects.
class FloodTest : public testing::Test {
protected:
    void SetUp() override {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(socket.Open(reinterpret_cast<const sockaddr*>(&address)), 0u);
        socket.GetAddress(reinterpret_cast<sockaddr*>(&target));
        info.Flags = IFF_UP | IFF_BROADCAST;
        info.InterfaceAddrIn = address;
        info.SubnetMask.s_addr = htonl(0xFF000000);
        sender = ::socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(sender, 0);
    }
    void TearDown() override {
        stop = true;
        if (flooder.joinable()) flooder.join();
        close(sender);
    }
    // Sends acknowledges until the test stops it, at most maxPackets and for 10 s at most;
    // macs distinct devices take turns.
    void Flood(uint64_t macs, int maxPackets) {
        flooder = std::thread([this, macs, maxPackets] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            for (int n = 0; n < maxPackets && !stop && std::chrono::steady_clock::now() < end; ++n) {
                const std::vector<uint8_t> ack = Ack(0x00AA00000000ull + uint64_t(n) % macs);
                sendto(sender, ack.data(), ack.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
                sent = n + 1;
                if (n % 64 == 63) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }

    GxImp::CSocket socket;
    GX_SOCKET_INTERFACE_INFO info{};
    sockaddr_in target{};
    int sender = -1;
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread flooder;
    CDiscoveryAnswers answers;
};

TEST_F(FloodTest, OneDeviceRepeatingItselfIsKeptOnce) {
    Flood(1, 200000);
    GxImp::CEnumCollector collector(&answers, false);
    collector.Collect(&socket, &info, 1, 200, 800);
    stop = true;
    flooder.join();
    EXPECT_GT(sent.load(), 100) << "the flood did run";
    EXPECT_EQ(answers.Answers().size(), 1u);
}

TEST_F(FloodTest, ManyDevicesStayWithinTheBound) {
    Flood(5000, 200000);
    GxImp::CEnumCollector collector(&answers, false);
    collector.Collect(&socket, &info, 1, 200, 800);
    stop = true;
    flooder.join();
    EXPECT_GT(sent.load(), 100) << "the flood did run";
    EXPECT_LE(answers.Answers().size(), CDiscoveryAnswers::kMaxAnswers);
    if (sent.load() > 4000) {
        EXPECT_EQ(answers.Answers().size(), CDiscoveryAnswers::kMaxAnswers);
    }
}

}  // namespace

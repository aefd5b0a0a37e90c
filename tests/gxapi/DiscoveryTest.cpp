// Discovery answers and the collector, without any broadcast: the collector
// runs over a loopback socket here; the real discovery runs in the bed.
#include "gxapi/BroadcastSocketCollection.h"
#include "gxapi/EnumCollector.h"
#include "gxapi/GxStatus.h"
#include "LoopbackCollectorTest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <net/if.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x >> 24);
    v[at + 1] = uint8_t(x >> 16);
    v[at + 2] = uint8_t(x >> 8);
    v[at + 3] = uint8_t(x);
}

// A DISCOVERY acknowledge as a device sends it (big-endian).
std::vector<uint8_t> Answer(size_t size = 256) {
    std::vector<uint8_t> a(std::max<size_t>(size, 256), 0);
    a[3] = 0x03;  // DISCOVERY_ACK
    a[5] = 248;   // length
    a[6] = a[7] = 0xFF;
    Put32(a, 8, 0x00020001);        // SpecVersion 2.1
    Put32(a, 12, 0x80000001);       // big-endian, UTF-8
    Put32(a, 16, 0x00000A0B);       // MAC high
    Put32(a, 20, 0x0C0D0E0F);       // MAC low
    Put32(a, 24, 0x00000007);       // IP config options
    Put32(a, 28, 0x00000004);       // current: LLA
    Put32(a, 32 + 12, 0xC0A80001);  // 192.168.0.1
    Put32(a, 48 + 12, 0xFFFFFF00);
    Put32(a, 64 + 12, 0xC0A800FE);
    std::memcpy(&a[80], "Vendor", 6);
    std::memset(&a[112], 'M', 32);  // filled to the last byte: no terminator
    std::memcpy(&a[144], "1.2.3", 5);
    std::memcpy(&a[176], "info", 4);
    std::memcpy(&a[224], "SN0001", 6);
    std::memset(&a[240], 'U', 16);
    a.resize(size);
    return a;
}

TEST(DiscoveryRecord, FirstSeventyTwoBytesInHostOrder) {
    const std::vector<uint8_t> answer = Answer();
    GEV_DISCOVERY_INFO info;
    ASSERT_TRUE(GxImp::CEnumCollector::DecodeAnswer(answer.data(), answer.size(), &info));
    EXPECT_EQ(info.SpecVersion.Major, 2);
    EXPECT_EQ(info.SpecVersion.Minor, 1);
    EXPECT_TRUE(info.DeviceMode.Endianess());
    EXPECT_EQ(info.DeviceMode.CharacterSetIndex(), 1u);
    EXPECT_EQ(info.DeviceMacAddress.High, 0x0A0B);
    EXPECT_EQ(info.DeviceMacAddress.Low, 0x0C0D0E0Fu);
    EXPECT_TRUE(info.IPConfigOptions.PersistentIP());
    EXPECT_TRUE(info.IPConfigOptions.DHCP());
    EXPECT_TRUE(info.IPConfigOptions.LLA());
    EXPECT_FALSE(info.IPConfigCurrent.DHCP());
    EXPECT_TRUE(info.IPConfigCurrent.LLA());
    EXPECT_EQ(info.CurrentIP.Address, 0xC0A80001u);
    EXPECT_EQ(info.CurrentSubnetMask.Address, 0xFFFFFF00u);
    EXPECT_EQ(info.DefaultGateway.Address, 0xC0A800FEu);
    // The description strings stay as received, byte for byte.
    EXPECT_EQ(std::memcmp(&info.Description, &answer[80], 176), 0);
}

TEST(DiscoveryRecord, StringsAreCutAtTheirFieldEnd) {
    const std::vector<uint8_t> answer = Answer();
    GEV_DISCOVERY_INFO info;
    ASSERT_TRUE(GxImp::CEnumCollector::DecodeAnswer(answer.data(), answer.size(), &info));
    EXPECT_EQ(GevFieldText(info.Description.ManufacturerName), "Vendor");
    EXPECT_EQ(GevFieldText(info.Description.ModelName), std::string(32, 'M'));
    EXPECT_EQ(GevFieldText(info.Description.DeviceVersion), "1.2.3");
    EXPECT_EQ(GevFieldText(info.Description.ManufacturerInformation), "info");
    EXPECT_EQ(GevFieldText(info.Description.SerialNumber), "SN0001");
    EXPECT_EQ(GevFieldText(info.Description.UserDefinedName), std::string(16, 'U'));
}

TEST(DiscoveryRecord, AcceptanceTable) {
    const struct {
        size_t size;
        uint16_t code;
        uint16_t status;
        bool accepted;
    } cases[] = {
        {256, 0x0003, 0, true},      {255, 0x0003, 0, false},  // short
        {8, 0x0003, 0, false},       {300, 0x0003, 0, true},   // cut to 256 bytes by the receive
        {256, 0x0081, 0, false},                               // not a DISCOVERY_ACK
        {256, 0x0003, 0x8001, true},                           // status is not looked at
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> answer = Answer(c.size);
        if (answer.size() >= 4) {
            answer[0] = uint8_t(c.status >> 8);
            answer[1] = uint8_t(c.status);
            answer[2] = uint8_t(c.code >> 8);
            answer[3] = uint8_t(c.code);
        }
        GEV_DISCOVERY_INFO info;
        EXPECT_EQ(GxImp::CEnumCollector::DecodeAnswer(answer.data(), answer.size(), &info), c.accepted)
            << c.size << " " << c.code;
    }
}

class Recorder : public Gx::Enumerator::Callee {
public:
    GXSTATUS EnumCallback(const sockaddr* source, const GEV_DISCOVERY_INFO* info, const sockaddr* via) override {
        ++answers;
        lastSource = *reinterpret_cast<const sockaddr_in*>(source);
        lastVia = *reinterpret_cast<const sockaddr_in*>(via);
        lastIp = info->CurrentIP.Address;
        return 0xE1000006;  // the collector ignores the callee's result
    }
    std::atomic<int> answers{0};
    sockaddr_in lastSource{};
    sockaddr_in lastVia{};
    uint32_t lastIp = 0;
};

// The collector over one loopback socket, fed by a local sender.
class CollectorTest : public CLoopbackCollectorTest {
protected:
    void TearDown() override {
        stop = true;
        if (feeder.joinable()) feeder.join();
        CLoopbackCollectorTest::TearDown();
    }
    void Send(const std::vector<uint8_t>& bytes) {
        sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    }
    // Sends the datagram every periodMs until the test ends.
    void Feed(std::vector<uint8_t> bytes, int periodMs) {
        feeder = std::thread([this, bytes, periodMs] {
            while (!stop) {
                Send(bytes);
                std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
            }
        });
    }

    std::atomic<bool> stop{false};
    std::thread feeder;
    Recorder recorder;
};

TEST_F(CollectorTest, DeliversAnswersAndEndsAfterAQuietPeriod) {
    Send(Answer());
    Send(Answer(255));  // dropped
    Send(Answer(300));
    GxImp::CEnumCollector collector(&recorder, false);
    const auto start = Clock::now();
    EXPECT_EQ(collector.Collect(&socket, &info, 1, 200, 800), GX_E_TIMEOUT);
    EXPECT_GE(ElapsedMs(start), 190);
    EXPECT_LT(ElapsedMs(start), 700);
    EXPECT_EQ(recorder.answers, 2);
    EXPECT_EQ(recorder.lastIp, 0xC0A80001u);
    EXPECT_EQ(recorder.lastVia.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(recorder.lastVia.sin_port, 0);
}

TEST_F(CollectorTest, AnAnswerRestartsTheQuietPeriod) {
    std::thread late([this] {
        std::this_thread::sleep_for(150ms);
        Send(Answer());
    });
    GxImp::CEnumCollector collector(&recorder, false);
    const auto start = Clock::now();
    collector.Collect(&socket, &info, 1, 200, 800);
    late.join();
    EXPECT_EQ(recorder.answers, 1);
    EXPECT_GE(ElapsedMs(start), 340);  // 150 ms + a fresh 200 ms
}

TEST_F(CollectorTest, AnAnswerAfterTheQuietPeriodIsNotSeen) {
    std::thread late([this] {
        std::this_thread::sleep_for(400ms);
        Send(Answer());
    });
    GxImp::CEnumCollector collector(&recorder, false);
    EXPECT_EQ(collector.Collect(&socket, &info, 1, 200, 800), GX_E_TIMEOUT);
    late.join();
    EXPECT_EQ(recorder.answers, 0);
}

TEST_F(CollectorTest, ForeignSubnetAnswersAreDroppedUnlessAccepted) {
    info.InterfaceAddrIn.sin_addr.s_addr = htonl(0x0A000001);  // the entry claims 10.0.0.1/8
    Send(Answer());
    GxImp::CEnumCollector strict(&recorder, false);
    strict.Collect(&socket, &info, 1, 100, 400);
    EXPECT_EQ(recorder.answers, 0);
    Send(Answer());
    GxImp::CEnumCollector lenient(&recorder, true);
    lenient.Collect(&socket, &info, 1, 100, 400);
    EXPECT_EQ(recorder.answers, 1);
}

TEST_F(CollectorTest, JunkDoesNotHoldTheCollection) {
    Feed(std::vector<uint8_t>(24, 0x5A), 5);
    GxImp::CEnumCollector collector(&recorder, false);
    const auto start = Clock::now();
    EXPECT_EQ(collector.Collect(&socket, &info, 1, 200, 2000), GX_E_TIMEOUT);
    EXPECT_LT(ElapsedMs(start), 1000);
    EXPECT_EQ(recorder.answers, 0);
}

TEST_F(CollectorTest, AStreamOfAnswersEndsAtTheCap) {
    Feed(Answer(), 20);
    GxImp::CEnumCollector collector(&recorder, false);
    const auto start = Clock::now();
    collector.Collect(&socket, &info, 1, 200, 600);
    const long elapsed = ElapsedMs(start);
    EXPECT_GE(elapsed, 590);
    EXPECT_LT(elapsed, 1500);
    EXPECT_GT(recorder.answers, 10);
}

TEST(Discovery, RejectsNonIPv4Destinations) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    EXPECT_EQ(Gx::Enumerator::Discover(nullptr, 100, 0, reinterpret_cast<const sockaddr*>(&v6)), GX_E_IPV4_ONLY);
}
}  // namespace

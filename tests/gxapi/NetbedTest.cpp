// End-to-end tests of discovery and the control channel inside the network
// test bed (tests/netbed/netbed.sh). They refuse to run outside a bed: every
// socket here may broadcast.
#include "Emulator.h"
#include "gxapi/CControlChannel.h"
#include "gxapi/ControlChannel.h"
#include "gxapi/BroadcastSocketCollection.h"
#include "gxapi/Enumerator.h"
#include "gxapi/GxLibrary.h"
#include "gxapi/GxStatus.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

std::string Env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

struct Camera {
    int index;
    std::string kind;
    std::string ip;
    std::string serial;
    std::string netns;
    int subnet;
};

std::vector<Camera> BedCameras() {
    std::vector<Camera> cameras;
    const int count = std::atoi(Env("NETBED_CAMERAS").c_str());
    for (int i = 0; i < count; ++i) {
        const std::string p = "NETBED_CAM" + std::to_string(i) + "_";
        cameras.push_back(Camera{i, Env(p + "KIND"), Env(p + "IP"), Env(p + "SERIAL"), Env(p + "NETNS"),
                                 std::atoi(Env(p + "SUBNET").c_str())});
    }
    return cameras;
}

const Camera* FirstOf(const std::vector<Camera>& cameras, const std::string& kind) {
    for (const Camera& c : cameras)
        if (c.kind == kind) return &c;
    return nullptr;
}

sockaddr_in Address(const std::string& ip, uint16_t port = 3956) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    return a;
}

std::string Text(in_addr_t networkOrder) {
    char text[INET_ADDRSTRLEN] = "";
    in_addr a{networkOrder};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

class Bed : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Env("NETBED"), "1") << "run inside tests/netbed/netbed.sh: these tests broadcast";
        cameras = BedCameras();
        Gx::Init();
    }
    void TearDown() override {
        for (const std::string& ns : nftTables)
            std::system(("ip netns exec " + ns + " nft delete table inet e2e 2>/dev/null").c_str());
    }
    // The in-process emulator inside a bare camera namespace of the bed.
    std::unique_ptr<gevemu::Emulator> StartInNamespace(const Camera& camera, const std::string& faults = "") {
        gevemu::EmulatorConfig config;
        config.netnsPath = camera.netns;
        config.currentIp = camera.ip;
        config.subnetMask = Env("NETBED_PREFIX") == "24" ? "255.255.255.0" : "255.255.0.0";
        config.identity.serial = "INPROC" + std::to_string(camera.index);
        config.faults = faults;
        auto emulator = std::make_unique<gevemu::Emulator>(config);
        std::string error;
        EXPECT_TRUE(emulator->Start(&error)) << error;
        return emulator;
    }
    // Makes a camera namespace drop everything it sends on GVCP.
    void Silence(const Camera& camera) {
        const std::string ns = camera.netns.substr(camera.netns.rfind('/') + 1);
        const std::string command = "ip netns exec " + ns +
                                    " nft -f - <<'NFT'\n"
                                    "table inet e2e {\n"
                                    "  chain out {\n"
                                    "    type filter hook output priority 0;\n"
                                    "    udp sport 3956 drop\n"
                                    "  }\n"
                                    "}\n"
                                    "NFT";
        ASSERT_EQ(std::system(command.c_str()), 0);
        nftTables.push_back(ns);
    }

    std::vector<Camera> cameras;
    std::vector<std::string> nftTables;
};

struct Found {
    sockaddr_in source;
    sockaddr_in via;
    GEV_DISCOVERY_INFO info;
};

class Collect : public Gx::Enumerator::Callee {
public:
    GXSTATUS EnumCallback(const sockaddr* source, const GEV_DISCOVERY_INFO* info, const sockaddr* via) override {
        Found f;
        f.source = *reinterpret_cast<const sockaddr_in*>(source);
        f.via = *reinterpret_cast<const sockaddr_in*>(via);
        f.info = *info;
        bySerial[GevFieldText(info->Description.SerialNumber)] = f;
        ++calls;
        return 0;
    }
    std::map<std::string, Found> bySerial;
    int calls = 0;
};

// --- discovery -------------------------------------------------------------

TEST_F(Bed, DiscoveryFindsEveryCameraOnEverySubnet) {
    Collect found;
    const auto start = Clock::now();
    ASSERT_EQ(Gx::Enumerator::Discover(&found, 400, Gx::Enumerator::FlagDefault, nullptr), 0u);
    EXPECT_LT(ElapsedMs(start), 1600 + 500);
    size_t expected = 0;
    for (const Camera& camera : cameras) {
        if (camera.kind == "namespace") continue;
        ++expected;
        SCOPED_TRACE("camera " + std::to_string(camera.index) + " " + camera.kind);
        auto it = found.bySerial.find(camera.serial);
        ASSERT_NE(it, found.bySerial.end());
        const Found& f = it->second;
        EXPECT_EQ(Text(f.source.sin_addr.s_addr), camera.ip);
        EXPECT_EQ(ntohs(f.source.sin_port), 3956);
        EXPECT_EQ(Text(f.via.sin_addr.s_addr), "169.254." + std::to_string(camera.subnet) + ".1");
        EXPECT_EQ(Text(htonl(f.info.CurrentIP.Address)), camera.ip);  // host order in the record
        if (camera.kind == "emulator") {
            EXPECT_EQ(GevFieldText(f.info.Description.ManufacturerName), "Kivra");
            EXPECT_EQ(GevFieldText(f.info.Description.ModelName), "GevEmulator");
            EXPECT_EQ(f.info.DeviceMacAddress.High, 0x024B);
            EXPECT_EQ(f.info.DeviceMacAddress.Low,
                      0x56000000u | uint32_t(camera.subnet) << 8 | uint32_t(10 + camera.index));
            EXPECT_EQ(f.info.SpecVersion.Major, 2);
            EXPECT_TRUE(f.info.DeviceMode.Endianess());
            EXPECT_EQ(Text(htonl(f.info.CurrentSubnetMask.Address)),
                      Env("NETBED_PREFIX") == "24" ? "255.255.255.0" : "255.255.0.0");
        } else {
            EXPECT_EQ(GevFieldText(f.info.Description.ManufacturerName), "Aravis");
        }
    }
    EXPECT_EQ(found.bySerial.size(), expected);
}

TEST_F(Bed, DiscoveryWithBroadcastAcknowledge) {
    Collect found;
    ASSERT_EQ(Gx::Enumerator::Discover(&found, 400, Gx::Enumerator::FlagBroadcastAcknowledge, nullptr), 0u);
    for (const Camera& camera : cameras) {
        if (camera.kind != "namespace") {
            EXPECT_TRUE(found.bySerial.count(camera.serial)) << camera.serial;
        }
    }
}

TEST_F(Bed, UnicastDiscoveryAsksOneCamera) {
    const Camera* fake = FirstOf(cameras, "fake");
    ASSERT_NE(fake, nullptr);
    const sockaddr_in destination = Address(fake->ip, 0);  // port 0 means 3956
    Collect found;
    ASSERT_EQ(Gx::Enumerator::Discover(&found, 300, 0, reinterpret_cast<const sockaddr*>(&destination)), 0u);
    ASSERT_EQ(found.bySerial.size(), 1u);
    EXPECT_TRUE(found.bySerial.count(fake->serial));
    // The answer comes back to the shared port, on the socket of the
    // interface it arrives on (or the unicast socket itself).
    const std::string via = Text(found.bySerial.begin()->second.via.sin_addr.s_addr);
    EXPECT_TRUE(via == "169.254." + std::to_string(fake->subnet) + ".1" || via == "0.0.0.0") << via;
}

TEST_F(Bed, ConcurrentDiscoveriesDoNotStealAnswers) {
    size_t expected = 0;
    for (const Camera& camera : cameras) expected += camera.kind != "namespace";
    for (int round = 0; round < 3; ++round) {
        Collect a;
        Collect b;
        std::thread other([&] { Gx::Enumerator::Discover(&b, 300, 0, nullptr); });
        Gx::Enumerator::Discover(&a, 300, 0, nullptr);
        other.join();
        EXPECT_EQ(a.bySerial.size(), expected) << round;
        EXPECT_EQ(b.bySerial.size(), expected) << round;
    }
}

TEST_F(Bed, AStreamOfAnswersEndsWithinTheCap) {
    const Camera* bare = FirstOf(cameras, "namespace");
    ASSERT_NE(bare, nullptr);
    auto emulator = StartInNamespace(*bare, "discovery-repeat:5000");
    Collect found;
    const auto start = Clock::now();
    ASSERT_EQ(Gx::Enumerator::Discover(&found, 300, 0, nullptr), 0u);
    const long elapsed = ElapsedMs(start);
    EXPECT_GE(elapsed, 300 * 4 - 50);  // the quiet period never came: the cap ended it
    EXPECT_LT(elapsed, 300 * 4 + 1000);
    EXPECT_GT(found.calls, 20);
    EXPECT_TRUE(found.bySerial.count("INPROC" + std::to_string(bare->index)));
}

TEST_F(Bed, JunkDuringDiscoveryDoesNotProlongIt) {
    const Camera* bare = FirstOf(cameras, "namespace");
    ASSERT_NE(bare, nullptr);
    auto emulator = StartInNamespace(*bare, "discovery-junk:400");  // 2 s of junk
    Collect found;
    const auto start = Clock::now();
    ASSERT_EQ(Gx::Enumerator::Discover(&found, 300, 0, nullptr), 0u);
    EXPECT_LT(ElapsedMs(start), 1100);  // the cap (1200 ms) would mean junk restarted the wait
    EXPECT_TRUE(found.bySerial.count("INPROC" + std::to_string(bare->index)));
}

TEST_F(Bed, InterfaceListHasTheBedsInterfaces) {
    std::map<std::string, GX_SOCKET_INTERFACE_INFO> byAddress;
    auto collect = [](void* context, const GX_SOCKET_INTERFACE_INFO* info) -> GXSTATUS {
        (*static_cast<std::map<std::string, GX_SOCKET_INTERFACE_INFO>*>(
            context))[Text(info->InterfaceAddrIn.sin_addr.s_addr)] = *info;
        return 0;
    };
    ASSERT_EQ(GxSocketEnumInterfaces(collect, &byAddress), 0u);
    const int subnets = std::atoi(Env("NETBED_SUBNETS").c_str());
    const bool narrow = Env("NETBED_PREFIX") == "24";
    // lo may be listed too (flags are the caller's business); nothing else is.
    if (byAddress.count("127.0.0.1")) {
        EXPECT_TRUE(byAddress["127.0.0.1"].Flags & IFF_LOOPBACK);
        byAddress.erase("127.0.0.1");
    }
    EXPECT_EQ(byAddress.size(), size_t(subnets));
    for (int n = 1; n <= subnets; ++n) {
        const std::string host = "169.254." + std::to_string(n) + ".1";
        ASSERT_TRUE(byAddress.count(host)) << host;
        const GX_SOCKET_INTERFACE_INFO& info = byAddress[host];
        EXPECT_TRUE(info.Flags & IFF_UP);
        EXPECT_TRUE(info.Flags & IFF_BROADCAST);
        EXPECT_EQ(Text(info.SubnetMask.s_addr), narrow ? "255.255.255.0" : "255.255.0.0");
        EXPECT_EQ(Text(info.BroadcastAddrIn.sin_addr.s_addr),
                  narrow ? "169.254." + std::to_string(n) + ".255" : "169.254.255.255");
    }
    // A non-zero callback result ends the walk and is returned.
    int calls = 0;
    auto stop = [](void* context, const GX_SOCKET_INTERFACE_INFO*) -> GXSTATUS {
        ++*static_cast<int*>(context);
        return 0xE1000006;
    };
    EXPECT_EQ(GxSocketEnumInterfaces(stop, &calls), 0xE1000006u);
    EXPECT_EQ(calls, 1);
}

TEST_F(Bed, DiscoverySocketsAskForTheConfiguredBufferSize) {
    setenv("KIVRA_BROADCAST_RECV_BUF_SIZE", "262144", 1);
    Gx::Init();
    unsetenv("KIVRA_BROADCAST_RECV_BUF_SIZE");
    GxImp::CBroadcastSocketCollection sockets;
    ASSERT_EQ(sockets.Build(true, nullptr), 0u);
    const uint32_t expected = 1 + uint32_t(std::atoi(Env("NETBED_SUBNETS").c_str()));
    ASSERT_EQ(sockets.Count(), expected);  // the dedicated receiver and one per interface
    sockaddr_in first{};
    for (uint32_t i = 0; i < sockets.Count(); ++i) {
        ASSERT_TRUE(sockets.Sockets()[i].IsOpen()) << i;
        int size = 0;
        socklen_t length = sizeof size;
        getsockopt(static_cast<int>(static_cast<SOCKET>(sockets.Sockets()[i])), SOL_SOCKET, SO_RCVBUF, &size, &length);
        EXPECT_GE(size / 2, 262144) << i;
        sockaddr_in bound{};
        sockets.Sockets()[i].GetAddress(reinterpret_cast<sockaddr*>(&bound));
        if (i == 0) {
            first = bound;
            EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_BROADCAST));
        }
        EXPECT_EQ(bound.sin_port, first.sin_port) << "all sockets share one port";
    }
    setenv("KIVRA_BROADCAST_RECV_BUF_SIZE", "65536", 1);
    Gx::Init();
    unsetenv("KIVRA_BROADCAST_RECV_BUF_SIZE");
}

// Run in a bed without cameras: with every bridge down only lo is left.
TEST_F(Bed, NoBroadcastInterfaceSendsNothing) {
    if (!cameras.empty()) GTEST_SKIP() << "needs a bed without cameras";
    const int subnets = std::atoi(Env("NETBED_SUBNETS").c_str());
    for (int n = 1; n <= subnets; ++n)
        ASSERT_EQ(std::system(("ip link set nb" + std::to_string(n) + " down").c_str()), 0);
    Collect found;
    const auto start = Clock::now();
    EXPECT_EQ(Gx::Enumerator::Discover(&found, 500, 0, nullptr), 0u);
    EXPECT_LT(ElapsedMs(start), 400);  // nothing to wait for
    EXPECT_EQ(found.calls, 0);
    for (int n = 1; n <= subnets; ++n) std::system(("ip link set nb" + std::to_string(n) + " up").c_str());
}

// --- control channel ---------------------------------------------------------

class Removals : public Gx::ControlChannel::SurpriseRemovalCallback {
public:
    void OnSurpriseRemoval() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++count;
        m_cond.notify_all();
    }
    bool WaitFor(int n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] { return count >= n; });
    }
    int Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int count = 0;
};

Gx::ControlChannel* Open(const Camera& camera, uint32_t access, GXSTATUS* status, uint32_t heartbeat = 3000) {
    const sockaddr_in device = Address(camera.ip);
    Gx::ControlChannel* channel = nullptr;
    *status = Gx::ControlChannel::Create(reinterpret_cast<const sockaddr*>(&device), access, heartbeat, &channel);
    return channel;
}

uint32_t ReadOne(Gx::ControlChannel* channel, uint32_t address, GXSTATUS* status) {
    uint32_t value = 0;
    *status = channel->ReadReg(&address, &value, 1);
    return value;
}

// "Local:name;address;size" with hexadecimal numbers.
bool ParseFirstUrl(const std::string& url, uint32_t* address, uint32_t* size) {
    const size_t a = url.find(';');
    const size_t b = url.find(';', a + 1);
    if (url.rfind("Local:", 0) != 0 && url.rfind("local:", 0) != 0) return false;
    if (a == std::string::npos || b == std::string::npos) return false;
    *address = uint32_t(std::stoul(url.substr(a + 1, b - a - 1), nullptr, 16));
    *size = uint32_t(std::stoul(url.substr(b + 1), nullptr, 16));
    return true;
}

class CameraKinds : public Bed, public testing::WithParamInterface<const char*> {};

TEST_P(CameraKinds, OpensWithEachPrivilegeAndReadsTheDescription) {
    const Camera* camera = FirstOf(cameras, GetParam());
    ASSERT_NE(camera, nullptr);
    for (uint32_t access : {0u, uint32_t(GEV_CONTROL_ACCESS), uint32_t(GEV_EXCLUSIVE_CONTROL_ACCESS)}) {
        SCOPED_TRACE("access " + std::to_string(access));
        GXSTATUS status = 0;
        Gx::ControlChannel* channel = Open(*camera, access, &status);
        ASSERT_EQ(status, 0u) << std::hex << status;
        EXPECT_EQ(ReadOne(channel, GEV_REG_CCP, &status), access);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(Text(htonl(ReadOne(channel, 0x0024, &status))), camera->ip);

        char url[512] = {};
        ASSERT_EQ(channel->ReadMem(0x0200, url, sizeof url), 0u);
        uint32_t xmlAddress = 0;
        uint32_t xmlSize = 0;
        ASSERT_TRUE(ParseFirstUrl(std::string(url, strnlen(url, sizeof url)), &xmlAddress, &xmlSize)) << url;
        ASSERT_GE(xmlSize, 2048u);
        std::vector<char> xml(2048);
        EXPECT_EQ(channel->ReadMem(xmlAddress, xml.data(), xml.size()), 0u);  // four READMEM chunks
        const std::string head(xml.begin(), xml.end());
        EXPECT_NE(head.find("<RegisterDescription"), std::string::npos);
        if (camera->kind == "emulator") {
            std::ifstream file(EMULATOR_XML_PATH, std::ios::binary);
            const std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            EXPECT_EQ(head, expected.substr(0, 2048));
        }
        channel->Destroy();
        // Closing gave the privilege back: the next channel gets exclusive access.
        Gx::ControlChannel* next = Open(*camera, GEV_EXCLUSIVE_CONTROL_ACCESS, &status);
        ASSERT_EQ(status, 0u) << std::hex << status;
        next->Destroy();
    }
}

TEST_P(CameraKinds, ReadsAndWritesRegisters) {
    const Camera* camera = FirstOf(cameras, GetParam());
    ASSERT_NE(camera, nullptr);
    GXSTATUS status = 0;
    Gx::ControlChannel* channel = Open(*camera, GEV_CONTROL_ACCESS, &status);
    ASSERT_EQ(status, 0u) << std::hex << status;
    // The heartbeat register is common to every GigE Vision camera.
    const uint32_t address = GEV_REG_HEARTBEAT_TIMEOUT;
    for (uint32_t value : {5000u, 4000u, 3000u}) {
        EXPECT_EQ(channel->WriteReg(&address, &value, 1), 0u);
        EXPECT_EQ(ReadOne(channel, address, &status), value);
    }
    // A read-only channel may read; our emulator also refuses its writes, as
    // a real camera does (the simulator does not check privileges).
    Gx::ControlChannel* monitor = Open(*camera, 0, &status);
    ASSERT_EQ(status, 0u);
    EXPECT_EQ(ReadOne(monitor, address, &status), 3000u);
    if (camera->kind == "emulator") {
        // Memory too: 1000 bytes in two WRITEMEM and two READMEM commands.
        std::vector<uint8_t> pattern(1000);
        for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 13 + 5);
        EXPECT_EQ(channel->WriteMem(gevemu::kScratchBase, pattern.data(), pattern.size()), 0u);
        std::vector<uint8_t> back(pattern.size());
        EXPECT_EQ(monitor->ReadMem(gevemu::kScratchBase, back.data(), back.size()), 0u);
        EXPECT_EQ(back, pattern);

        const uint32_t value = 4500;
        EXPECT_EQ(monitor->WriteReg(&address, &value, 1), GX_E_GEV_ACCESS_DENIED);
        EXPECT_FALSE(static_cast<GxImp::CControlChannel*>(monitor)->IsDisconnected());
        EXPECT_EQ(ReadOne(monitor, address, &status), 3000u);
    }
    monitor->Destroy();
    channel->Destroy();
}

TEST_P(CameraKinds, SilentCameraIsDetectedOnceThroughTheHeartbeat) {
    const Camera* camera = FirstOf(cameras, GetParam());
    ASSERT_NE(camera, nullptr);
    GXSTATUS status = 0;
    Gx::ControlChannel* channel = Open(*camera, GEV_CONTROL_ACCESS, &status, 1500);
    ASSERT_EQ(status, 0u) << std::hex << status;
    Removals removals;
    channel->RegisterSurpriseRemovalCallback(&removals);
    Silence(*camera);
    const auto start = Clock::now();
    EXPECT_TRUE(removals.WaitFor(1, 3000ms));
    EXPECT_LT(ElapsedMs(start), 2000);  // next heartbeat within 500 ms, lost after 600 ms
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(removals.Count(), 1);
    ReadOne(channel, GEV_REG_CCP, &status);
    EXPECT_EQ(status, GX_E_DISCONNECTED);
    channel->RegisterSurpriseRemovalCallback(nullptr);
    channel->Destroy();
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraKinds, testing::Values("emulator", "fake"));

// Packets the camera namespace's nftables duplicated so far ("counter").
long DuplicatedPackets(const Camera& camera) {
    const std::string ns = camera.netns.substr(camera.netns.rfind('/') + 1);
    FILE* pipe = popen(("ip netns exec " + ns + " nft list table ip netbed_dup").c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
    const size_t at = text.find("packets ");
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + 8);
}

// Run in a bed with --drop-every N and --dup-every M: the channel retries its
// way through lost acknowledges and skips the duplicated ones.
TEST_F(Bed, LossyLinkIsSurvivedByRetrying) {
    if (Env("NETBED_DROP_EVERY").empty() || Env("NETBED_DUP_EVERY").empty())
        GTEST_SKIP() << "needs a bed with --drop-every and --dup-every";
    for (const Camera& camera : cameras) {
        if (camera.kind == "namespace") continue;
        SCOPED_TRACE(camera.kind);
        GXSTATUS status = 0;
        Gx::ControlChannel* channel = Open(camera, GEV_CONTROL_ACCESS, &status);
        ASSERT_EQ(status, 0u) << std::hex << status;
        Removals removals;
        channel->RegisterSurpriseRemovalCallback(&removals);
        for (int i = 0; i < 30; ++i) {
            EXPECT_EQ(ReadOne(channel, GEV_REG_CCP, &status), uint32_t(GEV_CONTROL_ACCESS));
            EXPECT_EQ(status, 0u);
        }
        std::vector<char> xml(2048);
        EXPECT_EQ(channel->ReadMem(0x0200, xml.data(), 512), 0u);
        uint32_t timeouts = 0;
        channel->GetProperty(Gx::ControlChannel::StatisticReadWriteTimeoutCount, &timeouts, 4, nullptr);
        EXPECT_GE(timeouts, 5u) << "the bed should have dropped acknowledges";
        EXPECT_GE(DuplicatedPackets(camera), 5) << "the bed should have duplicated acknowledges";
        EXPECT_EQ(removals.Count(), 0);
        channel->RegisterSurpriseRemovalCallback(nullptr);
        channel->Destroy();
    }
}
}  // namespace

// End to end inside the network test bed: the socket grabber against the
// emulator's GVSP (every stream fault) and against Debian's independent
// simulator. Refuses to run outside a bed.

#include "Emulator.h"
#include "GvspStreamer.h"
#include "gxapi/CStreamGrabberSocket.h"
#include "gxapi/ControlChannel.h"
#include "gxapi/StreamGrabber.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
std::string Env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}

// The first camera of a kind in the bed: its address and namespace.
bool BedCamera(const std::string& kind, std::string* ip, std::string* netns) {
    const int count = std::atoi(Env("NETBED_CAMERAS").c_str());
    for (int i = 0; i < count; ++i) {
        const std::string p = "NETBED_CAM" + std::to_string(i) + "_";
        if (Env(p + "KIND") == kind) {
            *ip = Env(p + "IP");
            *netns = Env(p + "NETNS");
            return true;
        }
    }
    return false;
}

// The second camera of a kind, for a foreign source beside the camera.
bool SecondBedCamera(const std::string& kind, std::string* ip, std::string* netns) {
    const int count = std::atoi(Env("NETBED_CAMERAS").c_str());
    int seen = 0;
    for (int i = 0; i < count; ++i) {
        const std::string p = "NETBED_CAM" + std::to_string(i) + "_";
        if (Env(p + "KIND") == kind && ++seen == 2) {
            *ip = Env(p + "IP");
            *netns = Env(p + "NETNS");
            return true;
        }
    }
    return false;
}

sockaddr_in Address(const std::string& ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    return a;
}

struct Delivered {
    uint64_t BlockId;
    GXSTATUS Status;
    size_t DataLength;
    bool Exact;  // content as the emulator made it (complete frames only)
};

// One stream from a camera: control channel, grabber with attached buffers,
// acquisition start and stop through the given registers.
class StreamSession {
public:
    struct Registers {
        uint32_t Width, Height, Start, Stop;
        uint32_t StartValue, StopValue;
        std::vector<std::pair<uint32_t, uint32_t>> Before;  // written before the start
    };

    StreamSession(const std::string& cameraIp, const Registers& regs, uint32_t width, uint32_t height,
                  uint32_t packetSize, uint32_t buffers, bool extended = false)
        : m_Regs(regs), m_PayloadSize(size_t(width) * height) {
        const sockaddr_in camera = Address(cameraIp, 3956);
        EXPECT_EQ(Gx::ControlChannel::Create(reinterpret_cast<const sockaddr*>(&camera), 1, &m_Channel), 0u);
        if (!m_Channel) return;
        const uint32_t addresses[] = {regs.Width, regs.Height, 0x0D04};
        const uint32_t values[] = {width, height, packetSize};
        EXPECT_EQ(m_Channel->WriteReg(addresses, values, 3), 0u);

        const sockaddr_in local = Address(Env("NETBED_HOST_IP1"), 0);
        EXPECT_EQ(Gx::StreamGrabber::Create(Gx::StreamGrabber::Socket, 0, reinterpret_cast<const sockaddr*>(&camera),
                                            reinterpret_cast<const sockaddr*>(&local), nullptr, &m_Grabber),
                  0u);
        if (!m_Grabber) return;
        const uint32_t kib = 16384;
        m_Grabber->SetProperty(3, &kib, 4);
        EXPECT_EQ(m_Grabber->AllocResources(buffers, m_PayloadSize, packetSize, 0, extended), 0u);
        m_Event = CreateWaitObject(0);
        m_Grabber->RegisterWaitObject(m_Event);
        m_Data.assign(buffers, std::vector<uint8_t>(m_PayloadSize));
        m_Leader.assign(buffers, std::vector<uint8_t>(568));
        m_Trailer.assign(buffers, std::vector<uint8_t>(568));
        for (uintptr_t i = 0; i < buffers; ++i) {
            Gx::StreamGrabber::AttachedBuffer* h = nullptr;
            EXPECT_EQ(m_Grabber->AttachBuffer(m_Leader[i].data(), 568, m_Data[i].data(), m_PayloadSize,
                                              m_Trailer[i].data(), 568, reinterpret_cast<void*>(i), &h),
                      0u);
            m_Handles.push_back(h);
            h->Queue();
        }
        sockaddr_in stream{};
        m_Grabber->GetAddress(reinterpret_cast<sockaddr*>(&stream));
        EXPECT_EQ(m_Channel->OpenStream(0, reinterpret_cast<const sockaddr*>(&stream)), 0u);
        for (const auto& w : regs.Before) EXPECT_EQ(m_Channel->WriteReg(&w.first, &w.second, 1), 0u);
        const uint32_t start = regs.Start, startValue = regs.StartValue;
        EXPECT_EQ(m_Channel->WriteReg(&start, &startValue, 1), 0u);
    }

    ~StreamSession() {
        if (m_Channel) {
            const uint32_t stop = m_Regs.Stop, stopValue = m_Regs.StopValue;
            m_Channel->WriteReg(&stop, &stopValue, 1);
            m_Channel->CloseStream(0);
        }
        if (m_Grabber) {
            m_Grabber->FreeResources();
            for (auto* h : m_Handles) h->Detach();
            m_Grabber->Destroy();
        }
        if (m_Channel) m_Channel->Destroy();
        if (m_Event) CloseWaitObject(m_Event);
    }

    bool Ready() const { return m_Channel && m_Grabber; }
    uint32_t ForeignDatagrams() {
        auto* socketGrabber = dynamic_cast<GxImp::CStreamGrabberSocket*>(m_Grabber);
        return socketGrabber ? socketGrabber->ForeignDatagrams() : 0;
    }
    uint32_t OversizeDatagrams() {
        auto* socketGrabber = dynamic_cast<GxImp::CStreamGrabberSocket*>(m_Grabber);
        return socketGrabber ? socketGrabber->OversizeDatagrams() : 0;
    }
    sockaddr_in StreamAddress() {
        sockaddr_in a{};
        m_Grabber->GetAddress(reinterpret_cast<sockaddr*>(&a));
        return a;
    }
    // Debian's simulator takes a write of the heartbeat register as no sign
    // of life and drops the privilege (and its stream) after 3 s; a read of
    // the privilege register every few frames keeps it.
    void KeepPrivilegeByReading(bool on) { m_KeepAlive = on; }
    GXSTATUS WriteRegister(uint32_t address, uint32_t value) { return m_Channel->WriteReg(&address, &value, 1); }

    // Collects until 'frames' buffers came back or nothing arrived for 3 s,
    // queueing each again.
    std::vector<Delivered> Collect(size_t frames) {
        std::vector<Delivered> got;
        while (got.size() < frames) {
            void* ctx = nullptr;
            Gx::StreamGrabber::AcquisitionResult r{};
            if (m_KeepAlive && got.size() % 10 == 0) {
                const uint32_t a = 0x0A00;
                uint32_t v = 0;
                m_Channel->ReadReg(&a, &v, 1);
            }
            if (m_Grabber->RetrieveBuffer(&ctx, &r) != 0) {
                if (WaitExWaitObjectWithTimeout(m_Event, 3000, 0) != 0) break;
                continue;
            }
            const size_t i = reinterpret_cast<uintptr_t>(ctx);
            bool exact = false;
            if (r.CompletionStatus == 0) {
                exact = true;
                for (size_t k = 0; k < r.DataLength && exact; ++k)
                    exact = m_Data[i][k] == gevemu::GvspStreamer::PixelByte(r.BlockId, k);
            }
            got.push_back({r.BlockId, r.CompletionStatus, r.DataLength, exact});
            m_Handles[i]->Queue();
        }
        return got;
    }

    uint32_t Counter(uint32_t id) {
        uint32_t v = 0;
        m_Grabber->GetProperty(id, &v, 4, nullptr);
        return v;
    }

    size_t PayloadSize() const { return m_PayloadSize; }

private:
    Registers m_Regs;
    size_t m_PayloadSize;
    bool m_KeepAlive = false;
    Gx::ControlChannel* m_Channel = nullptr;
    Gx::StreamGrabber* m_Grabber = nullptr;
    WaitObject_t m_Event = nullptr;
    std::vector<Gx::StreamGrabber::AttachedBuffer*> m_Handles;
    std::vector<std::vector<uint8_t>> m_Data, m_Leader, m_Trailer;
};

const StreamSession::Registers kEmulatorRegs{
    gevemu::kRegWidth, gevemu::kRegHeight, gevemu::kRegAcquisitionStart, gevemu::kRegAcquisitionStop, 1, 1, {}};

// The in-process emulator in the bed's bare camera namespace.
class EmulatorStream {
public:
    EmulatorStream(const std::string& faults, const std::string& options = "fps=200") {
        std::string ip, netns;
        if (!BedCamera("namespace", &ip, &netns)) return;
        m_Ip = ip;
        gevemu::EmulatorConfig config;
        config.bindAddress = ip;
        config.netnsPath = netns;
        config.xmlPath = EMULATOR_XML_PATH;
        m_Emulator = std::make_unique<gevemu::Emulator>(config);
        std::string error;
        EXPECT_TRUE(m_Emulator->Start(&error)) << error;
        gevemu::StreamerConfig stream;
        stream.netnsPath = netns;
        stream.faults = faults;
        EXPECT_TRUE(gevemu::GvspStreamer::ParseOptions(options, &stream, &error)) << error;
        m_Streamer = std::make_unique<gevemu::GvspStreamer>(*m_Emulator, stream);
        EXPECT_TRUE(m_Streamer->Start(&error)) << error;
    }
    ~EmulatorStream() {
        if (m_Streamer) m_Streamer->Stop();
        if (m_Emulator) m_Emulator->Stop();
    }
    const std::string& Ip() const { return m_Ip; }
    gevemu::GvspStreamer& Streamer() { return *m_Streamer; }

private:
    std::string m_Ip;
    std::unique_ptr<gevemu::Emulator> m_Emulator;
    std::unique_ptr<gevemu::GvspStreamer> m_Streamer;
};

void RequireBed() {
    if (Env("NETBED") != "1") GTEST_FAIL() << "runs only inside the network test bed";
}

// Faults at frame 3 and what frame 3 must become; every other frame arrives
// complete and bit-exact, and no frame is ever complete with wrong bytes.
struct FaultCase {
    std::string Name;
    std::string Faults;
    enum Outcome { Complete, Incomplete, Absent, Any } Frame3;
    std::string Options = "fps=200";
    // Block ids of the buffers in the order they come back; empty: 1, 2, 3...
    std::vector<uint64_t> Ids = {};
};

std::ostream& operator<<(std::ostream& os, const FaultCase& c) { return os << c.Name; }

class StreamFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(StreamFault, RepairedOrCorrectlyIncomplete) {
    RequireBed();
    const FaultCase& c = GetParam();
    EmulatorStream camera(c.Faults, c.Options);
    ASSERT_FALSE(camera.Ip().empty()) << "the bed needs a bare camera namespace";
    const bool extended = c.Options.find("extended") != std::string::npos;
    // Enough buffers to hold the frames that arrive while one waits 60 ms for
    // a late repair (in-order delivery keeps the later ones queued meanwhile).
    StreamSession s(camera.Ip(), kEmulatorRegs, 320, 240, 1500, 16, extended);
    ASSERT_TRUE(s.Ready());
    const auto got = s.Collect(12);
    ASSERT_GE(got.size(), 10u);
    size_t complete = 0;
    bool sawFrame3 = false;
    for (size_t i = 0; i < got.size(); ++i) {
        const Delivered& d = got[i];
        if (d.Status == 0) {
            ++complete;
            EXPECT_TRUE(d.Exact) << "complete frame with wrong bytes, block " << d.BlockId;
            if (c.Faults.find("vary") == std::string::npos) {
                EXPECT_EQ(d.DataLength, s.PayloadSize()) << "block " << d.BlockId;
            }
        } else
            EXPECT_EQ(d.Status, GX_E_INCOMPLETE_BUFFER) << "block " << d.BlockId;
        // Frame 3 is the third buffer back unless it vanished entirely.
        if (i == 2 && c.Frame3 != FaultCase::Absent) {
            sawFrame3 = true;
            if (c.Frame3 == FaultCase::Complete) {
                EXPECT_EQ(d.Status, 0u) << "frame 3 should have been repaired";
            } else if (c.Frame3 == FaultCase::Incomplete) {
                EXPECT_EQ(d.Status, GX_E_INCOMPLETE_BUFFER) << "frame 3 must not be reported complete";
            }
        }
    }
    if (c.Frame3 != FaultCase::Absent) {
        EXPECT_TRUE(sawFrame3);
    }
    const size_t expectedComplete =
        got.size() - (c.Frame3 == FaultCase::Incomplete || c.Frame3 == FaultCase::Any ? 1 : 0);
    // No frame goes missing: every block comes back, in order.
    for (size_t i = 0; i < got.size(); ++i) {
        const uint64_t expected = i < c.Ids.size() ? c.Ids[i]
                                  : c.Ids.empty()  ? i + 1
                                                   : c.Ids.back() + (i + 1 - c.Ids.size());
        EXPECT_EQ(got[i].BlockId, expected) << "buffer " << i;
    }
    std::string seen;
    for (const auto& d : got)
        seen += " " + std::to_string(d.BlockId) + (d.Status == 0 ? "" : d.Status == GX_E_INCOMPLETE_BUFFER ? "i" : "?");
    EXPECT_GE(complete, expectedComplete) << "buffers:" << seen;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StreamFault,
    ::testing::Values(
        FaultCase{"Clean", "", FaultCase::Complete}, FaultCase{"DroppedPackets", "drop=3:5-9", FaultCase::Complete},
        FaultCase{"DroppedLeader", "drop-leader=3", FaultCase::Complete},
        FaultCase{"DroppedTrailer", "drop-trailer=3", FaultCase::Complete},
        FaultCase{"DroppedWholeFrame", "drop-frame=3", FaultCase::Absent, "fps=200", {1, 2, 4}},
        FaultCase{"Reordered", "reorder=3", FaultCase::Complete}, FaultCase{"Duplicated", "dup=3", FaultCase::Complete},
        FaultCase{"Truncated", "truncate=3:4", FaultCase::Incomplete},
        FaultCase{"Oversize", "oversize=3:4", FaultCase::Complete},
        FaultCase{"PacketIdZero", "id0=3", FaultCase::Complete},
        FaultCase{"PacketIdPastFrame", "past=3", FaultCase::Complete},
        FaultCase{"BlockIdJump", "jump=3:1000", FaultCase::Complete, "fps=200", {1, 2, 1003}},
        FaultCase{"BlockIdReset", "reset=8", FaultCase::Complete, "fps=200", {1, 2, 3, 4, 5, 6, 7, 1}},
        FaultCase{"FrameLargerThanBuffer", "grow=3:5000", FaultCase::Incomplete},
        FaultCase{"VaryingFrameSizes", "vary", FaultCase::Complete},
        FaultCase{"ResendIgnored", "drop=3:5;resend-ignore", FaultCase::Incomplete},
        FaultCase{"ResendLate", "drop=3:5;resend-late=60", FaultCase::Complete, "fps=200,cache=64"},
        FaultCase{"ResendAnsweredWithError", "drop=3:5;resend-error", FaultCase::Incomplete},
        FaultCase{"ResendWithInformationalStatus", "drop=3:5;resend-status=0x0100", FaultCase::Complete},
        FaultCase{"ExtendedIdsDroppedPackets", "drop=3:5-9", FaultCase::Complete, "fps=200,extended"},
        FaultCase{"FastSendingDroppedLeader", "drop-leader=3", FaultCase::Complete, "fast,rate=100,cache=256"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.Name; });

// Packets longer than 16 KiB, up to the largest datagram, over links of the
// largest MTU (netbed.sh --mtu 65535), so each packet is one unfragmented
// frame on the wire: reordered, duplicated and lost packets among them, every
// frame arrives complete and bit-exact and no datagram is refused.
class StreamLargePackets : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StreamLargePackets, ReorderedDuplicatedAndLostPacketsArriveBitExact) {
    RequireBed();
    ASSERT_EQ(Env("NETBED_MTU"), "65535") << "the bed needs --mtu 65535";
    EmulatorStream camera("reorder=3;dup=4;drop=5:2-3;reorder=6;dup=6;drop=7:1", "fps=50");
    ASSERT_FALSE(camera.Ip().empty()) << "the bed needs a bare camera namespace";
    StreamSession s(camera.Ip(), kEmulatorRegs, 640, 480, GetParam(), 8);
    ASSERT_TRUE(s.Ready());
    const auto got = s.Collect(12);
    ASSERT_EQ(got.size(), 12u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].BlockId, i + 1);
        EXPECT_EQ(got[i].Status, 0u) << "block " << got[i].BlockId;
        EXPECT_TRUE(got[i].Exact) << "block " << got[i].BlockId;
        EXPECT_EQ(got[i].DataLength, s.PayloadSize()) << "block " << got[i].BlockId;
    }
    EXPECT_EQ(s.OversizeDatagrams(), 0u);
    EXPECT_EQ(s.Counter(STREAMGRABBER_SOCKET_PARAMETER_COUNTER_PACKETS_FAILED), 0u);
    EXPECT_GT(camera.Streamer().PacketsResent(), 0u) << "the lost packets were asked for again";
}

INSTANTIATE_TEST_SUITE_P(PacketSizes, StreamLargePackets, ::testing::Values(16413u, 20036u, 65535u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "PacketSize" + std::to_string(info.param);
                         });

TEST(StreamLoss, OnePercentLossWithResendDeliversEveryFrameComplete) {
    RequireBed();
    EmulatorStream camera("loss=0.01", "fps=100");
    ASSERT_FALSE(camera.Ip().empty());
    StreamSession s(camera.Ip(), kEmulatorRegs, 640, 480, 1500, 8);
    ASSERT_TRUE(s.Ready());
    const auto got = s.Collect(100);
    ASSERT_EQ(got.size(), 100u);
    size_t complete = 0;
    for (const auto& d : got) {
        complete += d.Status == 0;
        EXPECT_TRUE(d.Status != 0 || d.Exact);
    }
    EXPECT_EQ(complete, 100u);
    EXPECT_GT(s.Counter(10), 0u) << "losses were asked for again";
    EXPECT_GT(camera.Streamer().PacketsResent(), 0u);
}

TEST(StreamBlockIdWrap, SixteenBitIdsWrapTo1) {
    RequireBed();
    EmulatorStream camera("jump=2:65525", "fps=300");
    ASSERT_FALSE(camera.Ip().empty());
    StreamSession s(camera.Ip(), kEmulatorRegs, 160, 120, 1500, 4);
    ASSERT_TRUE(s.Ready());
    const auto got = s.Collect(20);
    ASSERT_EQ(got.size(), 20u);
    bool wrapped = false;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Status, 0u) << i;
        EXPECT_TRUE(got[i].Exact) << i;
        if (i > 0 && got[i].BlockId == 1 && got[i - 1].BlockId == 65535) wrapped = true;
    }
    EXPECT_TRUE(wrapped);
}

TEST(StreamFromIndependentSimulator, DeliversItsFramesAcrossItsEarlyBlockIdWrap) {
    RequireBed();
    std::string ip, netns;
    ASSERT_TRUE(BedCamera("fake", &ip, &netns)) << "the bed needs Debian's simulator";
    // Its registers: width 0x100, height 0x104, acquisition 0x124 (1 start,
    // 0 stop), frame period 0x138 in microseconds. Its block ids start near
    // the top of the 16-bit range, so 200 frames cross the wrap 65535 -> 1.
    const StreamSession::Registers regs{0x100, 0x104, 0x124, 0x124, 1, 0, {{0x138, 10000}}};
    StreamSession s(ip, regs, 320, 240, 1500, 8);
    ASSERT_TRUE(s.Ready());
    s.KeepPrivilegeByReading(true);
    const auto got = s.Collect(200);
    ASSERT_EQ(got.size(), 200u);
    size_t complete = 0;
    bool wrapped = false;
    for (size_t i = 0; i < got.size(); ++i) {
        const Delivered& d = got[i];
        EXPECT_NE(d.BlockId, 0u);
        if (d.Status == 0) {
            ++complete;
            EXPECT_EQ(d.DataLength, s.PayloadSize());
        } else
            EXPECT_EQ(d.Status, GX_E_INCOMPLETE_BUFFER);
        if (i > 0 && got[i - 1].BlockId == 65535 && d.BlockId == 1) wrapped = true;
    }
    // It answers no resend request, so a rare loss stays an incomplete frame.
    EXPECT_GE(complete, got.size() - 4);
    // A fresh simulator starts near 65400; one reused by an earlier run in the
    // same bed may be past the wrap already.
    if (got.front().BlockId + got.size() > 65535) {
        EXPECT_TRUE(wrapped) << "first block " << got.front().BlockId << ", last " << got.back().BlockId;
    }
}

// Another host on the camera's link sends GVSP-looking datagrams with the
// same block ids to the grabber's port: they must change nothing.
TEST(StreamForeignSource, DatagramsFromAnotherAddressAreIgnored) {
    RequireBed();
    std::string foreignIp, foreignNetns;
    ASSERT_TRUE(SecondBedCamera("namespace", &foreignIp, &foreignNetns)) << "the bed needs a second bare namespace";
    EmulatorStream camera("", "fps=100");
    ASSERT_FALSE(camera.Ip().empty());
    StreamSession s(camera.Ip(), kEmulatorRegs, 320, 240, 1500, 4);
    ASSERT_TRUE(s.Ready());
    const sockaddr_in target = s.StreamAddress();
    int fd = -1;
    std::thread([&] {
        const int ns = open(foreignNetns.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns >= 0 && setns(ns, CLONE_NEWNET) == 0) fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (ns >= 0) close(ns);
    }).join();
    ASSERT_GE(fd, 0);
    std::atomic<bool> stop{false};
    std::thread intruder([&] {
        // Leader, payload and trailer of blocks 1..50 with garbage content.
        std::vector<uint8_t> d(1472, 0xEE);
        while (!stop)
            for (uint32_t block = 1; block <= 50 && !stop; ++block)
                for (uint32_t id = 0; id <= 54; ++id) {
                    const uint32_t format = id == 0 ? 1 : id == 54 ? 2 : 3;
                    d[0] = d[1] = 0;
                    d[2] = uint8_t(block >> 8);
                    d[3] = uint8_t(block);
                    d[4] = uint8_t(format);
                    d[5] = 0;
                    d[6] = 0;
                    d[7] = uint8_t(id);
                    sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
                }
    });
    const auto got = s.Collect(20);
    stop = true;
    intruder.join();
    close(fd);
    ASSERT_EQ(got.size(), 20u);
    EXPECT_GT(s.ForeignDatagrams(), 1000u) << "the foreign datagrams did not reach the grabber";
    for (const auto& d : got) {
        EXPECT_EQ(d.Status, 0u) << "block " << d.BlockId;
        EXPECT_TRUE(d.Exact) << "block " << d.BlockId;
    }
}
}  // namespace

// Stream benchmark inside the network test bed: the emulator streams fixed
// frame sizes; the socket grabber and Debian's independent receiver
// (arv-camera-test-0.8, through a UDP socket and through its packet socket) take
// the very same source in turn.
// Prints frames/s and MB/s delivered complete, incomplete and lost frames and
// CPU time per GB of the receive path. Not a test: it only prints figures.

#include "Emulator.h"
#include "GvspStreamer.h"
#include "gxapi/ControlChannel.h"
#include "gxapi/StreamGrabber.h"

#include "ArvCameraTest.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

sockaddr_in Address(const std::string& ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    return a;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double ThreadCpuSeconds(pthread_t thread) {
    clockid_t id;
    if (pthread_getcpuclockid(thread, &id) != 0) return 0;
    timespec ts{};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

typedef ReceiverResult Result;

struct Setup {
    uint32_t width, height, packetSize;
    double rateMBps;  // 0: as fast as the sender goes
};

class Bench {
public:
    Bench(const std::string& ip, const std::string& netns, double seconds)
        : m_Ip(ip), m_Netns(netns), m_Seconds(seconds) {
        gevemu::EmulatorConfig config;
        // Any address of the camera namespace, so discovery broadcasts reach it too.
        config.bindAddress = "0.0.0.0";
        config.currentIp = ip;
        config.netnsPath = netns;
        config.xmlPath = EMULATOR_XML_PATH;
        m_Emulator = std::make_unique<gevemu::Emulator>(config);
        std::string error;
        if (!m_Emulator->Start(&error)) std::fprintf(stderr, "emulator: %s\n", error.c_str());
        m_Emulator->SetRegister(gevemu::kRegSensorWidth, 4096);
        m_Emulator->SetRegister(gevemu::kRegSensorHeight, 4096);
    }
    ~Bench() { m_Emulator->Stop(); }

    std::unique_ptr<gevemu::GvspStreamer> Source(const Setup& s) {
        gevemu::StreamerConfig c;
        c.netnsPath = m_Netns;
        c.fast = true;
        c.rateMBps = s.rateMBps;
        c.cacheFrames = 4;
        auto streamer = std::make_unique<gevemu::GvspStreamer>(*m_Emulator, c);
        std::string error;
        if (!streamer->Start(&error)) std::fprintf(stderr, "streamer: %s\n", error.c_str());
        return streamer;
    }

    Result Grabber(const Setup& s) {
        Result res;
        auto source = Source(s);
        const sockaddr_in camera = Address(m_Ip, 3956);
        Gx::ControlChannel* channel = nullptr;
        if (Gx::ControlChannel::Create(reinterpret_cast<const sockaddr*>(&camera), 1, &channel) != 0) return res;
        const uint32_t addresses[] = {gevemu::kRegWidth, gevemu::kRegHeight, 0x0D04};
        const uint32_t values[] = {s.width, s.height, s.packetSize};
        channel->WriteReg(addresses, values, 3);
        const size_t payload = size_t(s.width) * s.height;
        const sockaddr_in local = Address(Env("NETBED_HOST_IP1"), 0);
        Gx::StreamGrabber* grabber = nullptr;
        Gx::StreamGrabber::Create(Gx::StreamGrabber::Socket, 0, reinterpret_cast<const sockaddr*>(&camera),
                                  reinterpret_cast<const sockaddr*>(&local), nullptr, &grabber);
        // The largest socket buffer this machine allows (rmem_max, or more as root).
        const uint32_t kib = 64 * 1024;
        grabber->SetProperty(3, &kib, 4);
        const uint32_t buffers = payload > 1000000 ? 16 : 256;
        grabber->AllocResources(buffers, payload, s.packetSize, 0, false);
        WaitObject_t event = CreateWaitObject(0);
        grabber->RegisterWaitObject(event);
        std::vector<std::vector<uint8_t>> data(buffers, std::vector<uint8_t>(payload)),
            leader(buffers, std::vector<uint8_t>(568)), trailer(buffers, std::vector<uint8_t>(568));
        std::vector<Gx::StreamGrabber::AttachedBuffer*> handles;
        for (uintptr_t i = 0; i < buffers; ++i) {
            Gx::StreamGrabber::AttachedBuffer* h = nullptr;
            grabber->AttachBuffer(leader[i].data(), 568, data[i].data(), payload, trailer[i].data(), 568,
                                  reinterpret_cast<void*>(i), &h);
            handles.push_back(h);
            h->Queue();
        }
        sockaddr_in stream{};
        grabber->GetAddress(reinterpret_cast<sockaddr*>(&stream));
        channel->OpenStream(0, reinterpret_cast<const sockaddr*>(&stream));
        const uint32_t start = gevemu::kRegAcquisitionStart, one = 1;
        channel->WriteReg(&start, &one, 1);

        uint64_t thread = 0;
        grabber->GetProperty(4, &thread, 8, nullptr);
        const auto warmUp = Clock::now() + std::chrono::milliseconds(500);
        Clock::time_point windowStart{}, end{};
        uint64_t sentAtStart = 0;
        double cpuAtStart = 0;
        bool measuring = false;
        uint64_t bytes = 0, windowComplete = 0;
        for (;;) {
            const auto now = Clock::now();
            if (!measuring && now >= warmUp) {
                measuring = true;
                windowStart = now;
                end = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_Seconds));
                sentAtStart = source->FramesSent();
                cpuAtStart = ThreadCpuSeconds(pthread_t(thread));
            }
            if (measuring && now >= end) break;
            void* ctx = nullptr;
            Gx::StreamGrabber::AcquisitionResult r{};
            if (grabber->RetrieveBuffer(&ctx, &r) != 0) {
                WaitExWaitObjectWithTimeout(event, 50, 0);
                continue;
            }
            if (r.CompletionStatus == 0)
                ++res.complete;
            else
                ++res.incomplete;
            if (measuring && r.CompletionStatus == 0) {
                ++windowComplete;
                bytes += r.DataLength;
            }
            handles[reinterpret_cast<uintptr_t>(ctx)]->Queue();
        }
        const double window = Seconds(Clock::now() - windowStart);
        const double cpu = ThreadCpuSeconds(pthread_t(thread)) - cpuAtStart;
        (void)sentAtStart;
        // Stop the source, then take what is still on its way: every frame sent
        // is either delivered or lost.
        const uint32_t stopAddress = gevemu::kRegAcquisitionStop;
        channel->WriteReg(&stopAddress, &one, 1);
        const auto drainEnd = Clock::now() + std::chrono::milliseconds(600);
        while (Clock::now() < drainEnd) {
            void* ctx = nullptr;
            Gx::StreamGrabber::AcquisitionResult r{};
            if (grabber->RetrieveBuffer(&ctx, &r) != 0) {
                WaitExWaitObjectWithTimeout(event, 50, 0);
                continue;
            }
            if (r.CompletionStatus == 0)
                ++res.complete;
            else
                ++res.incomplete;
            handles[reinterpret_cast<uintptr_t>(ctx)]->Queue();
        }
        const uint64_t sent = source->FramesSent();
        uint32_t requests = 0, failedPackets = 0, underruns = 0;
        grabber->GetProperty(10, &requests, 4, nullptr);
        grabber->GetProperty(9, &failedPackets, 4, nullptr);
        grabber->GetProperty(7, &underruns, 4, nullptr);
        res.note = "resend requests " + std::to_string(requests) + ", failed packets " + std::to_string(failedPackets) +
                   ", underruns " + std::to_string(underruns);
        const uint32_t stop = gevemu::kRegAcquisitionStop;
        channel->WriteReg(&stop, &one, 1);
        channel->CloseStream(0);
        grabber->FreeResources();
        for (auto* h : handles) h->Detach();
        grabber->Destroy();
        channel->Destroy();
        CloseWaitObject(event);
        source->Stop();

        res.fps = double(windowComplete) / window;
        res.mbps = double(bytes) / window / 1e6;
        res.lost = sent > res.complete + res.incomplete ? sent - res.complete - res.incomplete : 0;
        res.cpuPerGB = bytes ? cpu / (double(bytes) / 1e9) : 0;
        res.ok = true;
        return res;
    }

    Result Aravis(const Setup& s, ArvReceive how) {
        auto source = Source(s);  // a fresh source: FramesSent counts this run only
        const uint64_t sentBefore = source->FramesSent();
        const ArvCameraTestRun run = RunArvCameraTest(s.width, s.height, s.packetSize, m_Seconds, how);
        const uint64_t sent = source->FramesSent() - sentBefore;
        source->Stop();
        return ArvCameraTestResult(run, sent);
    }

private:
    std::string m_Ip, m_Netns;
    double m_Seconds;
    std::unique_ptr<gevemu::Emulator> m_Emulator;
};

void Print(const char* receiver, const Setup& s, const Result& r) {
    char rate[32];
    if (s.rateMBps > 0)
        std::snprintf(rate, sizeof rate, "%.0f MB/s", s.rateMBps);
    else
        std::snprintf(rate, sizeof rate, "max");
    std::printf("%-9s %4ux%-4u %5u %-9s %8.1f %8.1f %9llu %10llu %6llu %9.3f\n", receiver, s.width, s.height,
                s.packetSize, rate, r.fps, r.mbps, (unsigned long long)r.complete, (unsigned long long)r.incomplete,
                (unsigned long long)r.lost, r.cpuPerGB);
    if (!r.note.empty()) std::printf("          (%s)\n", r.note.c_str());
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    if (Env("NETBED") != "1") {
        std::fprintf(stderr, "stream_bench runs only inside the network test bed (bench/run_stream_bench.sh)\n");
        return 1;
    }
    double seconds = 3;
    bool withAravis = true;
    int only = -1;  // index into the setups below; -1: all
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--no-aravis") == 0)
            withAravis = false;
        else if (std::strcmp(argv[i], "--setup") == 0 && i + 1 < argc)
            only = std::atoi(argv[++i]);
    }
    std::string ip, netns;
    const int count = std::atoi(Env("NETBED_CAMERAS").c_str());
    for (int i = 0; i < count && ip.empty(); ++i) {
        const std::string p = "NETBED_CAM" + std::to_string(i) + "_";
        if (Env((p + "KIND").c_str()) == "namespace") {
            ip = Env((p + "IP").c_str());
            netns = Env((p + "NETNS").c_str());
        }
    }
    if (ip.empty()) {
        std::fprintf(stderr, "stream_bench needs a bare camera namespace (netbed.sh --namespace)\n");
        return 1;
    }
    Bench bench(ip, netns, seconds);
    std::printf(
        "Mono8 frames from the emulator; rate: sender payload limit (max: sendmmsg as fast as it goes).\n"
        "arv-sock = arv-camera-test-0.8 --no-packet-socket; arv-pkt = arv-camera-test-0.8 as root, packet socket.\n"
        "CPU s/GB: grabber = its receive thread; arv-* = the whole arv-camera-test process.\n\n");
    std::printf("%-9s %-9s %5s %-9s %8s %8s %9s %10s %6s %9s\n", "receiver", "frame", "pkt", "rate", "frames/s", "MB/s",
                "complete", "incomplete", "lost", "CPU s/GB");
    const Setup setups[] = {
        {640, 480, 1500, 119},   {640, 480, 1500, 0},   {640, 480, 9000, 119},   {640, 480, 9000, 0},
        {2048, 2048, 1500, 119}, {2048, 2048, 1500, 0}, {2048, 2048, 9000, 119}, {2048, 2048, 9000, 0},
    };
    for (int i = 0; i < int(sizeof setups / sizeof setups[0]); ++i) {
        const Setup& s = setups[i];
        if (only >= 0 && i != only) continue;
        Print("grabber", s, bench.Grabber(s));
        if (withAravis)
            for (ArvReceive how : {ArvReceive::Socket, ArvReceive::PacketSocket})
                Print(ArvReceiveLabel(how), s, bench.Aravis(s, how));
    }
    return 0;
}

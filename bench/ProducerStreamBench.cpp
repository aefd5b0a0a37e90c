// Streaming through the whole producer: the emulator streams fixed frame sizes and
// ProducerGigE.cti receives them through its exported functions as a consumer would
// (announced buffers, new-buffer event, DSQueueBuffer per frame); Debian's independent
// receiver (arv-camera-test-0.8, through a UDP socket and through its packet socket) then
// takes the very same source.
// Both lines are printed side by side: frames/s and MB/s delivered complete, incomplete
// and lost frames, and CPU time per GB of the receive path. Not a test: it only prints.
//
// Runs inside the network test bed with a bare camera namespace for the in-process
// emulator, links raised to a 9000-byte MTU:
//   tests/netbed/netbed.sh --namespace -- bash -c 'ip link set nb1 mtu 9000 &&
//     ip link set vc0 mtu 9000 && ip netns exec cam0 ip link set eth0 mtu 9000 &&
//     exec "$0" "$@"' build/bench/producer_stream_bench build/producers/ProducerGigE.cti

#include "Emulator.h"
#include "GenTLLoader/GenTLLoader.h"
#include "GvspStreamer.h"

#include "ArvCameraTest.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace GenTL;

namespace {

using Clock = std::chrono::steady_clock;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::set<std::string> Tasks() {
    std::set<std::string> tids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') tids.insert(e->d_name);
        closedir(d);
    }
    return tids;
}

// User plus system time of one thread of this process.
double TaskCpuSeconds(const std::string& tid) {
    std::ifstream stat("/proc/self/task/" + tid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    // Fields after the command: state is field 3, utime 14 and stime 15.
    const char* p = text.c_str() + close + 2;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(p, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return 0;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double ThisThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

typedef ReceiverResult Result;

struct Setup {
    uint32_t width, height, packetSize;
    double rateMBps;  // 0: as fast as the sender goes
};

class Bench {
public:
    Bench(const std::string& producer, const std::string& ip, const std::string& netns, double seconds)
        : m_ip(ip), m_netns(netns), m_seconds(seconds) {
        gevemu::EmulatorConfig config;
        config.bindAddress = "0.0.0.0";  // any address of the camera namespace, so discovery reaches it
        config.currentIp = ip;
        config.netnsPath = netns;
        m_emulator.reset(new gevemu::Emulator(config));
        std::string error;
        if (!m_emulator->Start(&error)) std::fprintf(stderr, "emulator: %s\n", error.c_str());
        m_emulator->SetRegister(gevemu::kRegSensorWidth, 4096);
        m_emulator->SetRegister(gevemu::kRegSensorHeight, 4096);
        m_loaded = m_gentl.Load(producer);
        if (!m_loaded) std::fprintf(stderr, "cannot load %s: %s\n", producer.c_str(), m_gentl.Error().c_str());
    }
    ~Bench() {
        if (m_hTL) m_gentl.GCCloseLib();
        m_emulator->Stop();
    }

    bool FindCamera() {
        if (!m_loaded || m_gentl.GCInitLib() != GC_ERR_SUCCESS || m_gentl.TLOpen(&m_hTL) != GC_ERR_SUCCESS)
            return false;
        if (m_gentl.TLUpdateInterfaceList(m_hTL, nullptr, 0) != GC_ERR_SUCCESS ||
            m_gentl.TLOpenInterface(m_hTL, "Korvel GEV GenTL Interface Module", &m_hIF) != GC_ERR_SUCCESS ||
            m_gentl.IFUpdateDeviceList(m_hIF, nullptr, 1000) != GC_ERR_SUCCESS)
            return false;
        size_t size = sizeof(m_deviceId);
        return m_gentl.IFGetDeviceID(m_hIF, 0, m_deviceId, &size) == GC_ERR_SUCCESS;
    }

    // The camera is opened for each producer run and closed again, so the independent
    // receiver can take control of it in between.
    bool OpenCamera() {
        return m_gentl.IFOpenDevice(m_hIF, m_deviceId, DEVICE_ACCESS_CONTROL, &m_hDev) == GC_ERR_SUCCESS &&
               m_gentl.DevGetPort(m_hDev, &m_hPort) == GC_ERR_SUCCESS;
    }
    void CloseCamera() {
        if (m_hDev) m_gentl.DevClose(m_hDev);
        m_hDev = m_hPort = nullptr;
    }

    std::unique_ptr<gevemu::GvspStreamer> Source(const Setup& s) {
        gevemu::StreamerConfig c;
        c.netnsPath = m_netns;
        c.fast = true;
        c.rateMBps = s.rateMBps;
        c.cacheFrames = 4;
        c.extendedIds = true;  // the emulator reports a GigE Vision 2 camera without legacy 16-bit ids
        std::unique_ptr<gevemu::GvspStreamer> streamer(new gevemu::GvspStreamer(*m_emulator, c));
        std::string error;
        if (!streamer->Start(&error)) std::fprintf(stderr, "streamer: %s\n", error.c_str());
        return streamer;
    }

    Result Producer(const Setup& s) {
        Result res;
        if (!OpenCamera()) {
            std::fprintf(stderr, "the producer did not open the emulated camera\n");
            return res;
        }
        Measure(s, &res);
        CloseCamera();
        return res;
    }

    void Measure(const Setup& s, Result* result) {
        Result& res = *result;
        CameraWrite(gevemu::kRegWidth, s.width);
        CameraWrite(gevemu::kRegHeight, s.height);
        CameraWrite(0x0D04, s.packetSize);
        const size_t payload = CameraRead(gevemu::kRegPayloadSize);
        auto source = Source(s);

        char dsId[64] = {0};
        size_t size = sizeof(dsId);
        DS_HANDLE hDS = nullptr;
        if (m_gentl.DevGetDataStreamID(m_hDev, 0, dsId, &size) != GC_ERR_SUCCESS ||
            m_gentl.DevOpenDataStream(m_hDev, dsId, &hDS) != GC_ERR_SUCCESS)
            return;
        // As large a socket buffer as this machine grants; the stream clamps it.
        const uint32_t kib = 0xFFFFFFFFu;
        size = 4;
        m_gentl.GCWritePort(hDS, 0xA94, &kib, &size);
        const uint32_t count = payload > 1000000 ? 16 : 64;
        std::vector<BUFFER_HANDLE> buffers(count, nullptr);
        for (BUFFER_HANDLE& h : buffers) m_gentl.DSAllocAndAnnounceBuffer(hDS, payload, nullptr, &h);
        const std::set<std::string> before = Tasks();
        for (BUFFER_HANDLE h : buffers) m_gentl.DSQueueBuffer(hDS, h);  // the first one starts the receive thread
        std::vector<std::string> receivers;
        for (const std::string& t : Tasks())
            if (!before.count(t)) receivers.push_back(t);
        EVENT_HANDLE hEvent = nullptr;
        m_gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent);
        m_gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
        CameraWrite(gevemu::kRegAcquisitionStart, 1);

        const Clock::time_point warmUp = Clock::now() + std::chrono::milliseconds(500);
        Clock::time_point windowStart{}, end{};
        uint64_t sentAtStart = 0, bytes = 0;
        double cpuAtStart = 0;
        bool measuring = false;
        auto cpu = [&] {
            double total = ThisThreadCpuSeconds();
            for (const std::string& t : receivers) total += TaskCpuSeconds(t);
            return total;
        };
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (!measuring && now >= warmUp) {
                measuring = true;
                windowStart = now;
                end = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_seconds));
                sentAtStart = source->FramesSent();
                cpuAtStart = cpu();
            }
            if (measuring && now >= end) break;
            S_EVENT_NEW_BUFFER data = {};
            size = sizeof(data);
            if (m_gentl.EventGetData(hEvent, &data, &size, 100) != GC_ERR_SUCCESS) continue;
            if (measuring) {
                bool8_t incomplete = 0;
                size_t filled = 0;
                INFO_DATATYPE type = 0;
                size = sizeof(incomplete);
                m_gentl.DSGetBufferInfo(hDS, data.BufferHandle, BUFFER_INFO_IS_INCOMPLETE, &type, &incomplete, &size);
                size = sizeof(filled);
                if (!incomplete && m_gentl.DSGetBufferInfo(hDS, data.BufferHandle, BUFFER_INFO_SIZE_FILLED, &type,
                                                           &filled, &size) == GC_ERR_SUCCESS) {
                    ++res.complete;
                    bytes += filled;
                } else {
                    ++res.incomplete;
                }
            }
            m_gentl.DSQueueBuffer(hDS, data.BufferHandle);
        }
        const double window = Seconds(Clock::now() - windowStart);
        const double used = cpu() - cpuAtStart;
        const uint64_t sent = source->FramesSent() - sentAtStart;
        CameraWrite(gevemu::kRegAcquisitionStop, 1);
        m_gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT);
        m_gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD);
        size = sizeof(res.resends);
        m_gentl.GCReadPort(hDS, 0xA28, &res.resends, &size);
        m_gentl.GCUnregisterEvent(hDS, EVENT_NEW_BUFFER);
        for (BUFFER_HANDLE h : buffers) m_gentl.DSRevokeBuffer(hDS, h, nullptr, nullptr);
        m_gentl.DSClose(hDS);
        source->Stop();
        res.fps = double(res.complete) / window;
        res.mbps = double(bytes) / window / 1e6;
        // Frames in flight at either end of the window make this approximate (+-2).
        res.lost = sent > res.complete + res.incomplete ? sent - res.complete - res.incomplete : 0;
        res.cpuPerGB = bytes ? used / (double(bytes) / 1e9) : 0;
        res.ok = true;
    }

    Result Aravis(const Setup& s, ArvReceive how) {
        auto source = Source(s);  // a fresh source: FramesSent counts this run only
        const uint64_t sentBefore = source->FramesSent();
        const ArvCameraTestRun run = RunArvCameraTest(s.width, s.height, s.packetSize, m_seconds, how);
        const uint64_t sent = source->FramesSent() - sentBefore;
        source->Stop();
        return ArvCameraTestResult(run, sent);
    }

private:
    void CameraWrite(uint32_t address, uint32_t value) {
        const uint8_t raw[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
        size_t size = 4;
        if (m_gentl.GCWritePort(m_hPort, address, raw, &size) != GC_ERR_SUCCESS)
            std::fprintf(stderr, "camera register 0x%x not written\n", address);
    }
    uint32_t CameraRead(uint32_t address) {
        uint8_t raw[4] = {0, 0, 0, 0};
        size_t size = 4;
        m_gentl.GCReadPort(m_hPort, address, raw, &size);
        return (uint32_t(raw[0]) << 24) | (uint32_t(raw[1]) << 16) | (uint32_t(raw[2]) << 8) | raw[3];
    }

    std::string m_ip, m_netns;
    double m_seconds;
    std::unique_ptr<gevemu::Emulator> m_emulator;
    CGenTLLoader m_gentl;
    bool m_loaded = false;
    TL_HANDLE m_hTL = nullptr;
    IF_HANDLE m_hIF = nullptr;
    char m_deviceId[256] = {0};
    DEV_HANDLE m_hDev = nullptr;
    PORT_HANDLE m_hPort = nullptr;
};

void Print(const char* receiver, const Setup& s, const Result& r) {
    char rate[32];
    if (s.rateMBps > 0)
        std::snprintf(rate, sizeof rate, "%.0f MB/s", s.rateMBps);
    else
        std::snprintf(rate, sizeof rate, "max");
    if (!r.ok) {
        std::printf("%-9s %4ux%-4u %5u %-9s   (no result)\n", receiver, s.width, s.height, s.packetSize, rate);
        return;
    }
    std::printf("%-9s %4ux%-4u %5u %-9s %8.1f %8.1f %9llu %10llu %6llu %8llu %9.3f\n", receiver, s.width, s.height,
                s.packetSize, rate, r.fps, r.mbps, (unsigned long long)r.complete, (unsigned long long)r.incomplete,
                (unsigned long long)r.lost, (unsigned long long)r.resends, r.cpuPerGB);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (Env("NETBED") != "1") {
        std::fprintf(stderr, "producer_stream_bench runs only inside the network test bed\n");
        return 1;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <ProducerGigE.cti> [--seconds S] [--no-aravis]\n", argv[0]);
        return 2;
    }
    double seconds = 3;
    bool withAravis = true;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--no-aravis") == 0)
            withAravis = false;
    }
    std::string ip, netns;
    const int cameras = std::atoi(Env("NETBED_CAMERAS").c_str());
    for (int i = 0; i < cameras && ip.empty(); ++i) {
        const std::string p = "NETBED_CAM" + std::to_string(i) + "_";
        if (Env((p + "KIND").c_str()) == "namespace") {
            ip = Env((p + "IP").c_str());
            netns = Env((p + "NETNS").c_str());
        }
    }
    if (ip.empty()) {
        std::fprintf(stderr, "producer_stream_bench needs a bare camera namespace (netbed.sh --namespace)\n");
        return 1;
    }
    Bench bench(argv[1], ip, netns, seconds);
    if (!bench.FindCamera()) {
        std::fprintf(stderr, "the producer did not find the emulated camera\n");
        return 1;
    }
    std::printf(
        "Mono8 frames from the emulator; rate: sender payload limit (max: sendmmsg as fast as it goes).\n"
        "producer = ProducerGigE.cti through its exports (EventGetData, DSGetBufferInfo, DSQueueBuffer per\n"
        "frame); arv-sock = arv-camera-test-0.8 --no-packet-socket on the same source, arv-pkt = the same as\n"
        "root through its packet socket. CPU s/GB: producer = its receive thread plus the consumer thread;\n"
        "arv-* = the whole arv-camera-test process.\n\n");
    std::printf("%-9s %-9s %5s %-9s %8s %8s %9s %10s %6s %8s %9s\n", "receiver", "frame", "pkt", "rate", "frames/s",
                "MB/s", "complete", "incomplete", "lost", "resends", "CPU s/GB");
    const Setup setups[] = {
        {640, 480, 1500, 119}, {640, 480, 1500, 0},     {640, 480, 9000, 0},
        {2048, 2048, 1500, 0}, {2048, 2048, 9000, 119}, {2048, 2048, 9000, 0},
    };
    for (const Setup& s : setups) {
        Print("producer", s, bench.Producer(s));
        if (withAravis)
            for (ArvReceive how : {ArvReceive::Socket, ArvReceive::PacketSocket})
                Print(ArvReceiveLabel(how), s, bench.Aravis(s, how));
    }
    return 0;
}

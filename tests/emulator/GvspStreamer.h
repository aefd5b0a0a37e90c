#pragma once
// The emulator's streaming side: GVSP leader, payload and trailer packets to
// the host the stream channel registers name, paced or in bursts, with a
// resend cache that serves PACKETRESEND and seeded fault injection. It has its
// own GVSP encoder and shares nothing with the producer's transport.
//
// Fault script: items separated by ';'. N is the frame number (1 = first
// frame sent since the streamer started), P a packet id.
//   drop=N:P[-Q]     do not send packets P..Q of frame N (they stay cached)
//   loss=X           lose each first transmission with probability X (seeded)
//   drop-leader=N  drop-trailer=N  drop-frame=N
//   reorder=N        send payload packets 2 and 3 of frame N swapped
//   dup=N            send every packet of frame N twice
//   truncate=N:P     send payload packet P of frame N with half its payload
//   oversize=N:P     send payload packet P of frame N with 16 bytes too many
//   id0=N  past=N    add a payload packet with id 0 / an id past the frame
//   jump=N:K         from frame N on, block ids advance by K more
//   reset=N          frame N restarts the block ids at 1
//   grow=N:B         frame N carries B payload bytes more than PayloadSize
//   vary             frame sizes vary: frame N is N % 4 lines shorter
//   resend-ignore    answer no PACKETRESEND
//   resend-late=MS   answer PACKETRESEND MS later
//   resend-error     answer PACKETRESEND with status 0x800C packets
//   resend-status=S  resent packets carry the status S (e.g. 0x0100)
//   stall=N          after frame N send no frame any more (0: none at all), while
//                    the control channel goes on answering
//   geometry=WxH     frames carry W x H pixels, whatever the camera's registers say
//
// With the emulator's time-of-flight camera the frames are its raw frames
// (TofFrameGenerator.h, seeded with TofConfig::frameSeed, keyed by the block id);
// with its TriggerMode On a frame goes out per TriggerSoftware write, and with
// AcquisitionFrameRateEnable its AcquisitionFrameRateRaw replaces fps.

#include "Emulator.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

namespace gevemu {

struct StreamerConfig {
    double fps = 0;       // frames per second; 0: as fast as the rate allows
    double rateMBps = 0;  // payload rate limit in MB/s (10^6); 0: none
    bool fast = false;    // sendmmsg batches
    bool extendedIds = false;
    uint32_t cacheFrames = 16;  // frames kept for resends
    std::string faults;
    uint32_t seed = 1;
    std::string netnsPath;  // create the sending socket in this namespace
};

class GvspStreamer {
public:
    GvspStreamer(Emulator& emulator, StreamerConfig config);
    ~GvspStreamer();
    GvspStreamer(const GvspStreamer&) = delete;
    GvspStreamer& operator=(const GvspStreamer&) = delete;

    // Hooks itself to the emulator's register writes and PACKETRESEND; start it after the
    // emulator, whose camera kind it reads once here.
    bool Start(std::string* error);
    void Stop();

    // "key=value,key=value" options of the command line (see gev-emulator --help).
    static bool ParseOptions(const std::string& text, StreamerConfig* config, std::string* error);

    // The image content: every byte depends on block id and offset.
    static uint8_t PixelByte(uint64_t blockId, size_t offset) {
        return uint8_t((offset * 131u) ^ (offset >> 8)) ^ uint8_t(blockId * 29u + 7u);
    }

    uint64_t FramesSent() const { return m_framesSent.load(); }
    uint64_t ResendRequests() const { return m_resendRequests.load(); }
    uint64_t PacketsResent() const { return m_packetsResent.load(); }

private:
    struct Frame {
        uint64_t number = 0;  // 1-based frame count
        uint64_t blockId = 0;
        std::vector<std::vector<uint8_t>> packets;  // by packet id: leader, payload..., trailer
    };
    struct ResendRequest {
        uint64_t dueMs;
        uint64_t blockId;
        uint32_t first;
        uint32_t last;
    };
    struct Faults {
        std::map<uint64_t, std::pair<uint32_t, uint32_t>> drop;
        double loss = 0;
        std::set<uint64_t> dropLeader, dropTrailer, dropFrame, reorder, dup, id0, past, reset;
        std::map<uint64_t, uint32_t> truncate, oversize;
        std::map<uint64_t, uint64_t> jump, grow;
        bool vary = false;
        bool resendIgnore = false;
        uint32_t resendLateMs = 0;
        bool resendError = false;
        uint16_t resendStatus = 0;
        int64_t stallAfter = -1;
        uint32_t geometryWidth = 0;
        uint32_t geometryHeight = 0;
    };

    static bool ParseFaults(const std::string& text, Faults* faults, std::string* error);
    void Run();
    void OnRegisterWrite(uint32_t address, uint32_t value);
    void OnPacketResend(const uint8_t* body, size_t length, bool extended);
    Frame BuildFrame(uint64_t number, uint64_t blockId, uint32_t packetSize);
    std::vector<uint8_t> Header(uint16_t status, uint64_t blockId, uint32_t format, uint32_t packetId) const;
    void SendFrame(const Frame& frame, const sockaddr_in& to);
    void SendPackets(const std::vector<const std::vector<uint8_t>*>& packets, const sockaddr_in& to);
    void ServeResends(const sockaddr_in& to, bool all);
    void Pace(size_t bytes);

    Emulator& m_emulator;
    StreamerConfig m_config;
    Faults m_faults;
    std::mt19937 m_random;
    int m_socket = -1;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_acquiring{false};
    std::atomic<uint32_t> m_framesToSend{0};  // 0: continuous
    std::atomic<uint32_t> m_triggers{0};      // software triggers not yet served

    std::mutex m_lock;  // cache and resend queue
    std::condition_variable m_wake;
    std::deque<Frame> m_cache;
    std::deque<ResendRequest> m_resends;

    StreamLayout m_layout{};      // read once at the start
    std::vector<uint8_t> m_base;  // image content before the block id is mixed in
    uint64_t m_paceStartNs = 0;
    uint64_t m_paceBytes = 0;
    std::atomic<uint64_t> m_framesSent{0};
    std::atomic<uint64_t> m_resendRequests{0};
    std::atomic<uint64_t> m_packetsResent{0};
};
}  // namespace gevemu

#pragma once
// In-process GigE Vision camera emulator: GVCP discovery and register/memory
// access over the bootstrap register map, control privilege with heartbeat
// expiry, stored acknowledges for repeated request ids, and scripted faults.
// Tests drive it directly; the gev-emulator executable wraps it.
//
// The streaming side (GVSP) is meant to grow beside the control side: it will
// read the stream channel registers (0x0D00..) that this class keeps, and the
// acquisition registers whose writes are reported through OnRegisterWrite.

#include "DeviceMemory.h"
#include "FaultScript.h"
#include "GvcpCodec.h"
#include "TofCamera.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

namespace gevemu {
// Feature registers described by the served GenApi file.
enum FeatureRegister : uint32_t {
    kRegWidth = 0xA000,
    kRegHeight = 0xA004,
    kRegPixelFormat = 0xA008,
    kRegPayloadSize = 0xA00C,  // read-only, Width * Height * bytes per pixel
    kRegAcquisitionMode = 0xA010,
    kRegAcquisitionStart = 0xA014,
    kRegAcquisitionStop = 0xA018,
    kRegSensorWidth = 0xA020,
    kRegSensorHeight = 0xA024,
    kScratchBase = 0xB000,  // 2 KiB of plain read-write memory
    kScratchSize = 0x800,
    kXmlBase = 0x100000,
};

struct Identity {
    std::string manufacturer = "Kivra";
    std::string model = "GevEmulator";
    std::string deviceVersion = "1.0.0";
    std::string manufacturerInfo = "GigE Vision camera emulator for tests";
    std::string serial = "EMU00001";
    std::string userName = "";
    uint8_t mac[6] = {0x02, 0x4b, 0x56, 0x00, 0x00, 0x01};
};

// A register that answers every access touching it with an error status. (A host that
// is answered "access denied" may take it for lost control and drop its channel.)
struct RefusedRegister {
    uint32_t address = 0;
    uint16_t status = kStatusError;
    // Instead of the address: a register node of the time-of-flight camera's description.
    std::string name;
};

struct EmulatorConfig {
    std::string bindAddress = "0.0.0.0";
    uint16_t port = kGvcpPortDefault;  // 0: any free port (loopback tests)
    // When set, the socket is created inside this network namespace
    // (e.g. /run/netns/cam0) while the emulator thread stays where it is.
    std::string netnsPath;
    // The camera's own address for the discovery record and the bootstrap
    // registers; empty means the bind address.
    std::string currentIp;
    std::string subnetMask = "255.255.0.0";
    std::string gateway = "0.0.0.0";
    Identity identity;
    std::string xmlPath;  // empty: the built-in description file
    // The First URL names only the first half of the description, which then cannot be
    // parsed (the camera's registers still follow the whole file).
    bool damagedXml = false;
    // The device memory ends with the word that holds the description's last byte instead
    // of going on for a page: a read past that word is refused.
    bool memoryEndsWithXml = false;
    uint32_t capabilities = 0xC0000007;  // user name, serial, concatenation, WRITEMEM, PACKETRESEND
    bool bigEndian = true;
    std::string faults;
    uint32_t seed = 1;
    std::vector<RefusedRegister> refusedRegisters;
    // The time-of-flight camera (TofCamera.h). With it enabled, an identity still at
    // the defaults above becomes the camera family's ("Korvel", "tarno-7-GEV"), and
    // an empty xmlPath means TofCamera.xml.
    TofConfig tof;

    static constexpr uint16_t kGvcpPortDefault = 3956;
};

struct RequestRecord {
    uint16_t command;
    uint16_t requestId;
    uint64_t atMs;         // monotonic
    uint32_t fromAddress;  // host order
    uint16_t fromPort;
    uint32_t firstAddress;  // first register or memory address, if any
};

// Where the streaming side finds the image geometry and the acquisition commands.
struct StreamLayout {
    uint32_t width;
    uint32_t height;
    uint32_t pixelFormat;
    uint32_t acquisitionStart;
    uint32_t acquisitionStop;
    uint32_t acquisitionMode;  // value 1: single frame
    bool tof;                  // raw frames of TofFrameGenerator.h
    uint32_t frameSeed;
    // Time-of-flight camera only (0 otherwise): with the trigger mode 1 a frame goes out
    // per write of the software trigger; an enabled frame rate replaces the stream's fps.
    uint32_t triggerMode = 0;
    uint32_t triggerSoftware = 0;
    uint32_t frameRateEnable = 0;
    uint32_t frameRate = 0;
    bool tofScene = false;  // GenerateTofSceneFrame instead of GenerateTofRawFrame
};

class Emulator {
public:
    explicit Emulator(EmulatorConfig config);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    bool Start(std::string* error);
    void Stop();

    sockaddr_in Address() const;  // bound address and port
    std::string XmlFileName() const;
    std::string Xml() const;  // the description served through the First URL

    std::vector<RequestRecord> Requests() const;
    // Times (monotonic ms) at which the controlling host touched the heartbeat register.
    std::vector<uint64_t> HeartbeatTimes() const;
    uint32_t ControlDropCount() const;
    uint32_t DiscoveryCount() const;
    uint32_t Register(uint32_t address) const;
    // A feature register's value in the byte order of its band (little-endian for
    // the time-of-flight camera's features, big-endian otherwise).
    uint32_t Feature(uint32_t address) const;
    StreamLayout Layout() const;
    bool IsTof() const { return m_tof != nullptr; }
    // Device address of a register node of the time-of-flight camera's description.
    uint32_t TofAddress(const std::string& name) const;
    void SetRegister(uint32_t address, uint32_t value);
    void SetSilent(bool silent);
    // Replaces the fault script; request counting restarts at 1.
    bool ReplaceFaults(const std::string& faults, std::string* error);
    // Called on the emulator thread after a successful register write.
    void OnRegisterWrite(std::function<void(uint32_t address, uint32_t value)> observer);
    // Called on the emulator thread, with the emulator's lock held, for each
    // PACKETRESEND command (body after the GVCP header); it is never acknowledged.
    void OnPacketResend(std::function<void(const uint8_t* body, size_t length, bool extendedId)> handler);

    static uint64_t NowMs();

private:
    struct Pending {
        uint64_t dueMs;
        std::vector<uint8_t> bytes;
        sockaddr_in destination;
        bool foreign;
    };
    struct Peer {
        uint32_t address;
        uint16_t port;
        uint16_t lastRequestId;
        std::vector<uint8_t> lastAck;
    };

    void Run();
    void HandleDatagram(const uint8_t* data, size_t size, const sockaddr_in& from);
    void HandleDiscovery(const CommandPacket& packet, const sockaddr_in& from);
    std::vector<uint8_t> Execute(const CommandPacket& packet, const sockaddr_in& from);
    uint16_t ReadRegisters(const CommandPacket& packet, const sockaddr_in& from, std::vector<uint8_t>* body);
    uint16_t WriteRegisters(const CommandPacket& packet, const sockaddr_in& from, std::vector<uint8_t>* body);
    uint16_t WriteRegister(uint32_t address, uint32_t value, const sockaddr_in& from);
    void AfterRegisterWrite(uint32_t address, uint32_t value);
    uint16_t CheckRead(const sockaddr_in& from) const;
    uint16_t CheckWrite(const sockaddr_in& from) const;
    bool IsController(const sockaddr_in& from) const;
    std::vector<uint8_t> DiscoveryAck(uint16_t requestId) const;
    void Send(const std::vector<uint8_t>& bytes, const sockaddr_in& to, bool foreign);
    void SendJunk(uint32_t count, const sockaddr_in& to, bool foreign);
    void CheckHeartbeat(uint64_t now);
    bool BuildMemory(std::string* error);
    uint16_t Refusal(uint32_t address, size_t size) const;
    Peer& PeerFor(const sockaddr_in& from);

    EmulatorConfig m_config;
    mutable std::mutex m_lock;
    DeviceMemory m_memory;
    std::unique_ptr<TofCamera> m_tof;
    FaultScript m_faults;
    std::string m_xml;
    std::string m_xmlFileName;
    int m_socket = -1;
    int m_foreignSocket = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    sockaddr_in m_bound{};
    uint32_t m_currentIp = 0;
    uint32_t m_mask = 0;
    uint32_t m_gateway = 0;
    bool m_hasController = false;
    uint32_t m_controllerAddress = 0;
    uint16_t m_controllerPort = 0;
    uint64_t m_lastControllerMs = 0;
    uint32_t m_controlDrops = 0;
    uint32_t m_discoveries = 0;
    bool m_silent = false;
    std::vector<Pending> m_pending;
    std::vector<Peer> m_peers;
    std::vector<RequestRecord> m_requests;
    std::vector<uint64_t> m_heartbeats;
    std::function<void(uint32_t, uint32_t)> m_writeObserver;
    std::function<void(const uint8_t*, size_t, bool)> m_resendHandler;
};
}  // namespace gevemu

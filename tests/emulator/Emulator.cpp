#include "Emulator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef GEV_EMULATOR_DEFAULT_XML
#define GEV_EMULATOR_DEFAULT_XML "EmulatorCamera.xml"
#endif
#ifndef GEV_EMULATOR_TOF_XML
#define GEV_EMULATOR_TOF_XML "TofCamera.xml"
#endif

namespace gevemu {
namespace {
// Bootstrap register addresses (GigE Vision), kept here on purpose rather
// than shared with the producer.
constexpr uint32_t kRegVersion = 0x0000;
constexpr uint32_t kRegDeviceMode = 0x0004;
constexpr uint32_t kRegMacHigh = 0x0008;
constexpr uint32_t kRegMacLow = 0x000C;
constexpr uint32_t kRegIpConfigOptions = 0x0010;
constexpr uint32_t kRegIpConfigCurrent = 0x0014;
constexpr uint32_t kRegCurrentIp = 0x0024;
constexpr uint32_t kRegCurrentMask = 0x0034;
constexpr uint32_t kRegCurrentGateway = 0x0044;
constexpr uint32_t kRegManufacturer = 0x0048;
constexpr uint32_t kRegModel = 0x0068;
constexpr uint32_t kRegDeviceVersion = 0x0088;
constexpr uint32_t kRegManufacturerInfo = 0x00A8;
constexpr uint32_t kRegSerial = 0x00D8;
constexpr uint32_t kRegUserName = 0x00E8;
constexpr uint32_t kRegFirstUrl = 0x0200;
constexpr uint32_t kRegSecondUrl = 0x0400;
constexpr uint32_t kRegInterfaceCount = 0x0600;
constexpr uint32_t kRegMessageChannelCount = 0x0900;
constexpr uint32_t kRegStreamChannelCount = 0x0904;
constexpr uint32_t kRegCapability = 0x0934;
constexpr uint32_t kRegHeartbeat = 0x0938;
constexpr uint32_t kRegTickHigh = 0x093C;
constexpr uint32_t kRegTickLow = 0x0940;
constexpr uint32_t kRegTimestampControl = 0x0944;
constexpr uint32_t kRegTimestampValue = 0x0948;
constexpr uint32_t kRegCcp = 0x0A00;
constexpr uint32_t kRegScps0 = 0x0D04;

constexpr size_t kMaxRecordedRequests = 100000;

uint32_t ParseIp(const std::string& text) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return 0;
    return ntohl(a.s_addr);
}

int CreateSocket(const sockaddr_in& address, std::string* error) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *error = std::string("bind: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// Creates the sockets inside another network namespace: only the helper
// thread switches, the sockets keep that namespace for their whole life.
bool CreateSocketsIn(const std::string& netns, const sockaddr_in& address, const sockaddr_in& foreign, int* fd,
                     int* foreignFd, std::string* error) {
    auto create = [&] {
        *fd = CreateSocket(address, error);
        if (*fd >= 0) {
            *foreignFd = CreateSocket(foreign, error);
            if (*foreignFd < 0) {
                close(*fd);
                *fd = -1;
            }
        }
    };
    if (netns.empty()) {
        create();
        return *fd >= 0;
    }
    std::thread helper([&] {
        const int ns = open(netns.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0) {
            *error = "open " + netns + ": " + std::strerror(errno);
            return;
        }
        if (setns(ns, CLONE_NEWNET) != 0) {
            *error = "setns " + netns + ": " + std::strerror(errno);
            close(ns);
            return;
        }
        close(ns);
        create();
    });
    helper.join();
    return *fd >= 0;
}
}  // namespace

uint64_t Emulator::NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

Emulator::Emulator(EmulatorConfig config) : m_config(std::move(config)) {}

Emulator::~Emulator() { Stop(); }

bool Emulator::BuildMemory(std::string* error) {
    DeviceMemory& m = m_memory;
    m.Define(0x0000, 0x00E8, Access::ReadOnly);
    m.Define(kRegUserName, 0x10, Access::ReadWrite);
    m.Define(0x00F8, kRegHeartbeat - 0x00F8, Access::ReadOnly);
    m.Define(kRegHeartbeat, 4, Access::ReadWrite);
    m.Define(kRegTickHigh, 8, Access::ReadOnly);
    m.Define(0x0944, 4, Access::ReadWrite);  // timestamp control
    m.Define(0x0948, 8, Access::ReadOnly);   // timestamp value
    m.Define(0x0950, 8, Access::ReadWrite);  // discovery ack delay, GVCP configuration
    m.Define(0x0958, kRegCcp - 0x0958, Access::ReadOnly);
    m.Define(kRegCcp, 4, Access::ReadWrite);
    m.Define(0x0A04, 0x0B00 - 0x0A04, Access::ReadOnly);
    m.Define(0x0B00, 0x20, Access::ReadWrite);  // message channel
    m.Define(0x0B20, 0x0D00 - 0x0B20, Access::ReadOnly);
    m.Define(0x0D00, 0x40, Access::ReadWrite);  // stream channel 0
    if (!m_tof) m.Define(kRegWidth, 0x100, Access::ReadWrite);
    m.Define(kScratchBase, kScratchSize, Access::ReadWrite);

    const Identity& id = m_config.identity;
    m.Set32(kRegVersion, 0x00020000);  // 2.0
    m.Set32(kRegDeviceMode, (m_config.bigEndian ? 0x80000000u : 0) | 1u /* UTF-8 */);
    m.Set32(kRegMacHigh, uint32_t(id.mac[0]) << 8 | id.mac[1]);
    m.Set32(kRegMacLow, uint32_t(id.mac[2]) << 24 | uint32_t(id.mac[3]) << 16 | uint32_t(id.mac[4]) << 8 | id.mac[5]);
    m.Set32(kRegIpConfigOptions, 0x7);
    m.Set32(kRegIpConfigCurrent, 0x4);  // link-local
    m.Set32(kRegCurrentIp, m_currentIp);
    m.Set32(kRegCurrentMask, m_mask);
    m.Set32(kRegCurrentGateway, m_gateway);
    m.SetString(kRegManufacturer, 32, id.manufacturer);
    m.SetString(kRegModel, 32, id.model);
    m.SetString(kRegDeviceVersion, 32, id.deviceVersion);
    m.SetString(kRegManufacturerInfo, 48, id.manufacturerInfo);
    m.SetString(kRegSerial, 16, id.serial);
    m.SetString(kRegUserName, 16, id.userName);
    std::ostringstream url;
    const std::string served = m_config.damagedXml ? m_xml.substr(0, m_xml.size() / 2) : m_xml;
    url << "Local:" << m_xmlFileName << ';' << std::hex << kXmlBase << ';' << served.size();
    m.SetString(kRegFirstUrl, 512, url.str());
    m.SetString(kRegSecondUrl, 512, "");
    m.Set32(kRegInterfaceCount, 1);
    m.Set32(kRegMessageChannelCount, 1);
    m.Set32(kRegStreamChannelCount, 1);
    m.Set32(kRegCapability, m_config.capabilities);
    m.Set32(kRegHeartbeat, 3000);
    m.Set32(kRegTickHigh, 0);
    m.Set32(kRegTickLow, 1000000000);  // 1 GHz
    m.Set32(kRegScps0, 1500);

    // Memory is word-granular: it holds the word with the description's last byte, and
    // unless it ends there, a page more.
    const uint32_t xmlWords = uint32_t((served.size() + 3) & ~size_t(3));
    const uint32_t xmlSize = m_config.memoryEndsWithXml ? xmlWords : xmlWords + 4096;
    m.Define(kXmlBase, xmlSize, Access::ReadOnly);
    m.SetBytes(kXmlBase, served.data(), served.size());
    if (m_tof) return m_tof->BuildMemory(m_xml, m, error);

    m.Set32(kRegSensorWidth, 1024);
    m.Set32(kRegSensorHeight, 768);
    m.Set32(kRegWidth, 640);
    m.Set32(kRegHeight, 480);
    m.Set32(kRegPixelFormat, 0x01080001);  // Mono8
    m.Set32(kRegPayloadSize, 640 * 480);
    m.Set32(kRegAcquisitionMode, 0);  // Continuous
    return true;
}

bool Emulator::Start(std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (m_running) return true;
    m_tof.reset();
    if (m_config.tof.enabled) {
        Identity& id = m_config.identity;
        const Identity defaults;
        if (id.manufacturer == defaults.manufacturer) id.manufacturer = "Korvel";
        if (id.model == defaults.model) id.model = "tarno-7-GEV";
        if (id.deviceVersion == defaults.deviceVersion) id.deviceVersion = "tarno-7 rev B";
        if (id.manufacturerInfo == defaults.manufacturerInfo) id.manufacturerInfo = "Time-of-flight camera (emulated)";
        m_tof = std::make_unique<TofCamera>(m_config.tof);
    }
    const std::string xmlPath = !m_config.xmlPath.empty() ? m_config.xmlPath
                                : m_tof                   ? GEV_EMULATOR_TOF_XML
                                                          : GEV_EMULATOR_DEFAULT_XML;
    if (m_tof) {
        if (!m_tof->LoadDescription(xmlPath, &m_xml, error)) return false;
    } else {
        std::ifstream file(xmlPath, std::ios::binary);
        if (!file) {
            *error = "cannot read " + xmlPath;
            return false;
        }
        m_xml.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    const size_t slash = xmlPath.find_last_of('/');
    m_xmlFileName = slash == std::string::npos ? xmlPath : xmlPath.substr(slash + 1);
    if (!m_faults.Parse(m_config.faults, m_config.seed, error)) return false;

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_config.port);
    if (inet_pton(AF_INET, m_config.bindAddress.c_str(), &address.sin_addr) != 1) {
        *error = "bad bind address " + m_config.bindAddress;
        return false;
    }
    sockaddr_in foreign = address;
    foreign.sin_port = 0;
    if (!CreateSocketsIn(m_config.netnsPath, address, foreign, &m_socket, &m_foreignSocket, error)) return false;
    socklen_t length = sizeof m_bound;
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&m_bound), &length);

    m_currentIp = ParseIp(m_config.currentIp.empty() ? m_config.bindAddress : m_config.currentIp);
    m_mask = ParseIp(m_config.subnetMask);
    m_gateway = ParseIp(m_config.gateway);
    bool built = BuildMemory(error);
    for (RefusedRegister& r : m_config.refusedRegisters) {
        if (built && !r.name.empty() && (r.address = TofAddress(r.name)) == 0) {
            *error = "no register " + r.name + " to refuse";
            built = false;
        }
    }
    if (!built) {
        close(m_socket);
        close(m_foreignSocket);
        m_socket = m_foreignSocket = -1;
        return false;
    }

    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = "pipe failed";
        return false;
    }
    m_running = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void Emulator::Stop() {
    if (m_running.exchange(false)) {
        const char byte = 1;
        (void)!write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    for (int* fd : {&m_socket, &m_foreignSocket, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

sockaddr_in Emulator::Address() const { return m_bound; }

std::string Emulator::XmlFileName() const { return m_xmlFileName; }

void Emulator::Run() {
    std::vector<uint8_t> buffer(65536);
    while (m_running) {
        int timeout = 20;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const uint64_t now = NowMs();
            CheckHeartbeat(now);
            std::vector<Pending> due;
            auto split = std::stable_partition(m_pending.begin(), m_pending.end(),
                                               [&](const Pending& p) { return p.dueMs > now; });
            due.assign(split, m_pending.end());
            m_pending.erase(split, m_pending.end());
            for (const Pending& p : due) Send(p.bytes, p.destination, p.foreign);
            for (const Pending& p : m_pending) timeout = std::min<int>(timeout, int(p.dueMs - now));
        }
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, std::max(timeout, 0)) <= 0) continue;
        if (fds[1].revents) continue;  // stop request; the loop condition ends it
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(m_socket, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) continue;
        std::lock_guard<std::mutex> lock(m_lock);
        HandleDatagram(buffer.data(), size_t(n), from);
    }
}

void Emulator::Send(const std::vector<uint8_t>& bytes, const sockaddr_in& to, bool foreign) {
    sendto(foreign ? m_foreignSocket : m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void Emulator::SendJunk(uint32_t count, const sockaddr_in& to, bool foreign) {
    std::vector<uint8_t> junk(24);
    for (uint32_t i = 0; i < count; ++i) {
        for (size_t k = 0; k < junk.size(); ++k) junk[k] = uint8_t(i * 31 + k * 7);
        junk[0] = 0x00;  // never a valid GVCP status/acknowledge pair
        Send(junk, to, foreign);
    }
}

void Emulator::CheckHeartbeat(uint64_t now) {
    if (!m_hasController) return;
    const uint32_t timeout = m_memory.Get32(kRegHeartbeat);
    if (now - m_lastControllerMs > timeout) {
        m_hasController = false;
        m_memory.Set32(kRegCcp, 0);
        ++m_controlDrops;
    }
}

bool Emulator::IsController(const sockaddr_in& from) const {
    return m_hasController && m_controllerAddress == ntohl(from.sin_addr.s_addr) &&
           m_controllerPort == ntohs(from.sin_port);
}

uint16_t Emulator::CheckRead(const sockaddr_in& from) const {
    const bool exclusive = (m_memory.Get32(kRegCcp) & 1) != 0;
    if (m_hasController && exclusive && !IsController(from)) return kStatusAccessDenied;
    return kStatusSuccess;
}

uint16_t Emulator::CheckWrite(const sockaddr_in& from) const {
    return IsController(from) ? kStatusSuccess : kStatusAccessDenied;
}

Emulator::Peer& Emulator::PeerFor(const sockaddr_in& from) {
    const uint32_t address = ntohl(from.sin_addr.s_addr);
    const uint16_t port = ntohs(from.sin_port);
    for (Peer& peer : m_peers)
        if (peer.address == address && peer.port == port) return peer;
    if (m_peers.size() > 256) m_peers.erase(m_peers.begin());
    m_peers.push_back(Peer{address, port, 0, {}});
    return m_peers.back();
}

void Emulator::HandleDatagram(const uint8_t* data, size_t size, const sockaddr_in& from) {
    CommandPacket packet;
    if (!DecodeCommand(data, size, &packet)) return;  // not a command: real devices stay silent too
    if (packet.command == kDiscoveryCmd) {
        HandleDiscovery(packet, from);
        return;
    }
    if (packet.command == kPacketResendCmd) {
        if (m_resendHandler) m_resendHandler(packet.body, packet.length, (packet.flags & 0x10) != 0);
        return;
    }
    if (m_silent || m_faults.Silent()) return;
    const FaultPlan plan = m_faults.NextControlRequest();
    if (plan.silence) return;

    RequestRecord record{packet.command,
                         packet.requestId,
                         NowMs(),
                         ntohl(from.sin_addr.s_addr),
                         ntohs(from.sin_port),
                         packet.length >= 4 ? ReadU32(packet.body) : 0};
    if (m_requests.size() < kMaxRecordedRequests) m_requests.push_back(record);

    if (packet.length >= 4 && (packet.command == kReadRegCmd || packet.command == kWriteRegCmd)) {
        const size_t stride = packet.command == kReadRegCmd ? 4 : 8;
        for (size_t off = 0; off + 4 <= packet.length; off += stride)
            if (ReadU32(packet.body + off) == kRegHeartbeat) m_heartbeats.push_back(record.atMs);
    }

    Peer& peer = PeerFor(from);
    std::vector<uint8_t> ack;
    if (!peer.lastAck.empty() && peer.lastRequestId == packet.requestId)
        ack = peer.lastAck;  // a retry: answer without executing again
    else {
        if (plan.status >= 0)
            ack = EncodeAck(uint16_t(plan.status), uint16_t(packet.command + 1), packet.requestId, {});
        else
            ack = Execute(packet, from);
        peer.lastRequestId = packet.requestId;
        peer.lastAck = ack;
    }
    if (IsController(from)) m_lastControllerMs = NowMs();

    std::vector<uint8_t> out = ack;
    if (plan.badCode >= 0) WriteU16(&out[2], uint16_t(plan.badCode));
    if (plan.wrongId) WriteU16(&out[6], uint16_t(packet.requestId == 0xFFFF ? 1 : packet.requestId + 1));
    if (plan.shortBytes >= 0 && size_t(plan.shortBytes) < out.size()) out.resize(size_t(plan.shortBytes));
    const uint64_t due = NowMs() + plan.delayMs;
    auto emit = [&](const std::vector<uint8_t>& bytes, bool foreign) {
        if (plan.delayMs > 0)
            m_pending.push_back(Pending{due, bytes, from, foreign});
        else
            Send(bytes, from, foreign);
    };
    if (plan.staleId && out.size() >= kHeaderSize) {
        std::vector<uint8_t> stale = out;
        WriteU16(&stale[6], uint16_t(packet.requestId == 1 ? 0xFFFF : packet.requestId - 1));
        emit(stale, false);
    }
    for (uint32_t k = 0; k < plan.junk && out.size() >= kHeaderSize; ++k) {
        std::vector<uint8_t> junk(out.begin(), out.begin() + kHeaderSize);
        switch (k % 3) {
            case 0:
                junk.resize(5);  // shorter than a header
                break;
            case 1:
                WriteU16(&junk[4], 64);  // claims a body it does not carry
                break;
            default:
                WriteU16(&junk[0], 0);
                WriteU16(&junk[2], uint16_t(packet.command + 3));  // success, another command's code
                WriteU16(&junk[4], 0);
                break;
        }
        emit(junk, false);
    }
    if (plan.foreign) emit(out, true);
    if (!plan.drop) {
        emit(out, false);
        if (plan.duplicate) emit(out, false);
    }
    if (plan.flood) SendJunk(plan.flood, from, true);  // strays: from another port
}

void Emulator::HandleDiscovery(const CommandPacket& packet, const sockaddr_in& from) {
    ++m_discoveries;
    if (m_silent || m_faults.Silent() || m_faults.DiscoverySilent()) return;
    const std::vector<uint8_t> ack = DiscoveryAck(packet.requestId);
    sockaddr_in to = from;
    if (packet.flags & 0x10) to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    Send(ack, to, false);
    const uint64_t now = NowMs();
    // Junk too short to be an answer, one datagram every 5 ms.
    const std::vector<uint8_t> junk(24, 0x5A);
    for (uint32_t k = 1; k <= m_faults.DiscoveryJunk(); ++k)
        m_pending.push_back(Pending{now + 5 * k, junk, from, false});
    for (uint32_t t = 10; t <= m_faults.DiscoveryRepeatMs(); t += 10)
        m_pending.push_back(Pending{now + t, ack, to, false});
}

std::vector<uint8_t> Emulator::DiscoveryAck(uint16_t requestId) const {
    std::vector<uint8_t> body(248, 0);
    const uint32_t words[] = {kRegVersion, kRegDeviceMode,      kRegMacHigh,
                              kRegMacLow,  kRegIpConfigOptions, kRegIpConfigCurrent};
    for (size_t i = 0; i < 6; ++i) WriteU32(&body[4 * i], m_memory.Get32(words[i]));
    WriteU32(&body[24 + 12], m_memory.Get32(kRegCurrentIp));
    WriteU32(&body[40 + 12], m_memory.Get32(kRegCurrentMask));
    WriteU32(&body[56 + 12], m_memory.Get32(kRegCurrentGateway));
    // The six strings, back to back as in the bootstrap registers.
    m_memory.Read(kRegManufacturer, kRegUserName - kRegManufacturer, &body[72]);
    m_memory.Read(kRegUserName, 16, &body[72 + kRegUserName - kRegManufacturer]);
    return EncodeAck(kStatusSuccess, kDiscoveryAck, requestId, body);
}

std::vector<uint8_t> Emulator::Execute(const CommandPacket& packet, const sockaddr_in& from) {
    std::vector<uint8_t> body;
    uint16_t status = kStatusSuccess;
    uint16_t ackCode = uint16_t(packet.command + 1);
    switch (packet.command) {
        case kReadRegCmd:
            status = ReadRegisters(packet, from, &body);
            break;
        case kWriteRegCmd:
            status = WriteRegisters(packet, from, &body);
            break;
        case kReadMemCmd: {
            if (packet.length != 8) {
                status = kStatusInvalidParameter;
                break;
            }
            const uint32_t address = ReadU32(packet.body);
            const uint16_t count = ReadU16(packet.body + 6);
            if (count == 0 || count > 536)
                status = kStatusInvalidParameter;
            else if (address % 4 || count % 4)
                status = kStatusBadAlignment;
            else if ((status = CheckRead(from)) == kStatusSuccess &&
                     (status = Refusal(address, count)) == kStatusSuccess) {
                body.resize(4 + count);
                WriteU32(&body[0], address);
                status = m_memory.Read(address, count, &body[4]);
            }
            if (status != kStatusSuccess) body.clear();
            break;
        }
        case kWriteMemCmd: {
            if (!(m_memory.Get32(kRegCapability) & 0x2)) {
                status = kStatusNotImplemented;
                break;
            }
            if (packet.length < 8) {
                status = kStatusInvalidParameter;
                break;
            }
            const uint32_t address = ReadU32(packet.body);
            const size_t count = packet.length - 4u;
            if (address % 4 || count % 4)
                status = kStatusBadAlignment;
            else if ((status = CheckWrite(from)) == kStatusSuccess &&
                     (status = Refusal(address, count)) == kStatusSuccess)
                status = m_memory.Write(address, packet.body + 4, count);
            if (status == kStatusSuccess)
                for (size_t off = 0; off < count; off += 4)
                    AfterRegisterWrite(uint32_t(address + off), ReadU32(packet.body + 4 + off));
            body.assign(4, 0);
            if (status == kStatusSuccess) WriteU16(&body[2], uint16_t(count));
            break;
        }
        default:
            status = kStatusNotImplemented;
            break;
    }
    return EncodeAck(status, ackCode, packet.requestId, body);
}

uint16_t Emulator::ReadRegisters(const CommandPacket& packet, const sockaddr_in& from, std::vector<uint8_t>* body) {
    const size_t count = packet.length / 4;
    if (packet.length == 0 || packet.length % 4 || count > 135) return kStatusInvalidParameter;
    if (count > 1 && !(m_memory.Get32(kRegCapability) & 0x1))
        return kStatusInvalidParameter;  // concatenation not announced
    uint16_t status = CheckRead(from);
    if (status != kStatusSuccess) return status;
    body->resize(packet.length);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t address = ReadU32(packet.body + 4 * i);
        if (address % 4)
            status = kStatusBadAlignment;
        else if ((status = Refusal(address, 4)) == kStatusSuccess)
            status = m_memory.Read(address, 4, body->data() + 4 * i);
        if (status != kStatusSuccess) {
            body->clear();
            return status;
        }
    }
    return kStatusSuccess;
}

uint16_t Emulator::WriteRegisters(const CommandPacket& packet, const sockaddr_in& from, std::vector<uint8_t>* body) {
    const size_t count = packet.length / 8;
    body->assign(4, 0);
    if (packet.length == 0 || packet.length % 8 || count > 67) return kStatusInvalidParameter;
    if (count > 1 && !(m_memory.Get32(kRegCapability) & 0x1)) return kStatusInvalidParameter;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t status = WriteRegister(ReadU32(packet.body + 8 * i), ReadU32(packet.body + 8 * i + 4), from);
        if (status != kStatusSuccess) return status;
        WriteU16(&(*body)[2], uint16_t(i + 1));
    }
    return kStatusSuccess;
}

uint16_t Emulator::WriteRegister(uint32_t address, uint32_t value, const sockaddr_in& from) {
    if (address % 4) return kStatusBadAlignment;
    if (address == kRegCcp) {
        if (!m_hasController) {
            if (value & 3) {
                m_hasController = true;
                m_controllerAddress = ntohl(from.sin_addr.s_addr);
                m_controllerPort = ntohs(from.sin_port);
                m_lastControllerMs = NowMs();
                m_memory.Set32(kRegCcp, value);
            }
            return kStatusSuccess;
        }
        if (!IsController(from)) return kStatusAccessDenied;
        if ((value & 3) == 0) {
            m_hasController = false;
            m_memory.Set32(kRegCcp, 0);
        } else
            m_memory.Set32(kRegCcp, value);
        return kStatusSuccess;
    }
    if (!IsController(from)) return kStatusAccessDenied;
    if (const uint16_t refusal = Refusal(address, 4)) return refusal;
    if (!m_tof && address == kRegPayloadSize) return kStatusWriteProtect;
    uint8_t bytes[4];
    WriteU32(bytes, value);
    const uint16_t status = m_memory.Write(address, bytes, 4);
    if (status != kStatusSuccess) return status;
    AfterRegisterWrite(address, value);
    return kStatusSuccess;
}

// What a written register sets off, whether WRITEREG or WRITEMEM wrote it.
void Emulator::AfterRegisterWrite(uint32_t address, uint32_t value) {
    if (address == kRegTimestampControl && (value & 0x2)) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const uint64_t ns = uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
        m_memory.Set32(kRegTimestampValue, uint32_t(ns >> 32));
        m_memory.Set32(kRegTimestampValue + 4, uint32_t(ns));
    }
    if (m_tof)
        m_tof->AfterWrite(m_memory, address);
    else if (address == kRegWidth || address == kRegHeight || address == kRegPixelFormat) {
        const uint32_t bitsPerPixel = (m_memory.Get32(kRegPixelFormat) >> 16) & 0xFF;
        m_memory.Set32(kRegPayloadSize,
                       m_memory.Get32(kRegWidth) * m_memory.Get32(kRegHeight) * ((bitsPerPixel + 7) / 8));
    }
    if (m_writeObserver) m_writeObserver(address, value);
}

std::string Emulator::Xml() const { return m_config.damagedXml ? m_xml.substr(0, m_xml.size() / 2) : m_xml; }

std::vector<RequestRecord> Emulator::Requests() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

std::vector<uint64_t> Emulator::HeartbeatTimes() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_heartbeats;
}

uint32_t Emulator::ControlDropCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_controlDrops;
}

uint32_t Emulator::DiscoveryCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_discoveries;
}

uint32_t Emulator::Register(uint32_t address) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_memory.Get32(address);
}

uint32_t Emulator::Feature(uint32_t address) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tof && address >= TofCamera::kFeatureBandStart ? TofCamera::GetLE(m_memory, address)
                                                            : m_memory.Get32(address);
}

StreamLayout Emulator::Layout() const {
    if (!m_tof)
        return StreamLayout{kRegWidth,           kRegHeight,          kRegPixelFormat, kRegAcquisitionStart,
                            kRegAcquisitionStop, kRegAcquisitionMode, false,           0};
    const TofCamera& c = *m_tof;
    StreamLayout layout{c.Address("Width_pValue"),
                        c.Address("Height_pValue"),
                        c.Address("PixelFormat_pValue"),
                        c.Address("AcquisitionStart_pValue"),
                        c.Address("AcquisitionStop_pValue"),
                        c.Address("AcquisitionMode_Reg"),
                        true,
                        c.Config().frameSeed,
                        c.Address("TriggerMode_pValue"),
                        c.Address("TriggerSoftware_pValue"),
                        c.Address("AcquisitionFrameRateEnable_pValue"),
                        c.Address("AcquisitionFrameRateRaw_pValue")};
    layout.tofScene = c.Config().scene;
    return layout;
}

uint32_t Emulator::TofAddress(const std::string& name) const { return m_tof ? m_tof->Address(name) : 0; }

uint16_t Emulator::Refusal(uint32_t address, size_t size) const {
    for (const RefusedRegister& r : m_config.refusedRegisters)
        if (uint64_t(address) < uint64_t(r.address) + 4 && uint64_t(r.address) < uint64_t(address) + size)
            return r.status;
    return kStatusSuccess;
}

void Emulator::SetRegister(uint32_t address, uint32_t value) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_memory.Set32(address, value);
}

void Emulator::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_silent = silent;
}

bool Emulator::ReplaceFaults(const std::string& faults, std::string* error) {
    std::lock_guard<std::mutex> lock(m_lock);
    FaultScript script;
    if (!script.Parse(faults, m_config.seed, error)) return false;
    m_faults = script;
    return true;
}

void Emulator::OnRegisterWrite(std::function<void(uint32_t, uint32_t)> observer) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_writeObserver = std::move(observer);
}
void Emulator::OnPacketResend(std::function<void(const uint8_t*, size_t, bool)> handler) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_resendHandler = std::move(handler);
}
}  // namespace gevemu

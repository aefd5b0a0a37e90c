// GVCP acknowledges from a hostile device, through the control channel's acknowledge
// validation.
//
// A scripted device on 127.0.0.1 answers each command the channel sends with the next
// entry of its script: a correct acknowledge, or one with its status, code, length or
// id changed, cut short, replaced by arbitrary bytes, sent twice, preceded by an
// outdated one or by a stray from another port, or no answer at all. When the script
// runs out it answers correctly. Meanwhile the channel is opened and driven with
// register, memory, stream, message channel, heartbeat and property calls. Input: a
// two-byte length of the device script, the script, then the calls.

#include "FuzzInput.h"

#include "CControlChannel.h"
#include "GvcpTypes.h"

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <thread>

namespace {
const char kStop[] = "STOP!!";

uint32_t DeviceWord(uint32_t address) { return address * 2654435761u ^ 0x5A5A0000u; }

void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    if (at + 2 <= v.size()) {
        v[at] = uint8_t(x >> 8);
        v[at + 1] = uint8_t(x);
    }
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

struct Entry {
    uint8_t flags = 0, extras = 0;
    uint16_t status = 0, code = 0, length = 0, cut = 0;
    int8_t idDelta = 0;
    std::vector<uint8_t> raw;
};

class Device {
public:
    Device(const uint8_t* data, size_t size, uint32_t mode, uint32_t capabilities)
        : m_mode(mode), m_capabilities(capabilities) {
        fuzz::Input in(data, size);
        size_t silent = 0;
        while (!in.Empty()) {
            Entry e;
            e.flags = in.U8();
            e.extras = in.U8();
            if ((e.flags & 1) && ((e.extras & 0x80) == 0 || ++silent > 2))
                e.flags &= ~1;  // few time-outs per input keep it quick
            if (e.flags & 2) e.raw = in.Run16(600);
            if (e.flags & 8) e.status = in.U16();
            if (e.flags & 16) e.code = in.U16();
            if (e.flags & 32) e.length = in.U16();
            if (e.flags & 64) e.cut = in.U16();
            if (e.flags & 128) e.idDelta = static_cast<int8_t>(in.U8());
            m_script.push_back(std::move(e));
        }
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        m_stranger = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        FUZZ_CHECK(m_fd >= 0 && m_stranger >= 0);
        FUZZ_CHECK(bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
        FUZZ_CHECK(bind(m_stranger, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
        FUZZ_CHECK(getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length) == 0);
        m_address = a;
        m_thread = std::thread([this] { Serve(); });
    }

    ~Device() {
        sendto(m_stranger, kStop, sizeof kStop, 0, reinterpret_cast<sockaddr*>(&m_address), sizeof m_address);
        m_thread.join();
        close(m_fd);
        close(m_stranger);
    }

    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&m_address); }

private:
    // The acknowledge a correct device would send.
    std::vector<uint8_t> Honest(const uint8_t* req, size_t n) {
        const uint16_t command = Get16(req + 2);
        const uint16_t length = std::min<size_t>(Get16(req + 4), n - 8);
        std::vector<uint8_t> ack(8, 0);
        Put16(ack, 2, command + 1);
        Put16(ack, 6, Get16(req + 6));
        auto word = [&](uint32_t w) {
            for (int i = 3; i >= 0; --i) ack.push_back(uint8_t(w >> (8 * i)));
        };
        switch (command) {
            case GEV_READREG_CMD:
                for (size_t i = 0; i + 4 <= length; i += 4) {
                    const uint32_t address = Get32(req + 8 + i);
                    word(address == GEV_REG_DEVICE_MODE       ? m_mode
                         : address == GEV_REG_GVCP_CAPABILITY ? m_capabilities
                                                              : DeviceWord(address));
                }
                break;
            case GEV_READMEM_CMD:
                if (length >= 8) {
                    const uint32_t address = Get32(req + 8);
                    word(address);
                    for (uint16_t i = 0; i < Get16(req + 14); ++i) ack.push_back(uint8_t(DeviceWord(address + i)));
                }
                break;
            default:
                word(0);
                break;
        }
        Put16(ack, 4, uint16_t(ack.size() - 8));
        return ack;
    }

    void Send(int fd, const std::vector<uint8_t>& d, const sockaddr_in& to) {
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    void Serve() {
        uint8_t req[2048];
        for (;;) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = recvfrom(m_fd, req, sizeof req, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n == static_cast<ssize_t>(sizeof kStop) && std::memcmp(req, kStop, sizeof kStop) == 0) return;
            if (n < 8) continue;
            FUZZ_CHECK(req[0] == GVCP_KEY && (req[1] & GEV_COMMAND_FLAG_ANSWER));
            FUZZ_CHECK(Get16(req + 6) != 0);  // request ids are never 0
            const Entry e = m_next < m_script.size() ? m_script[m_next++] : Entry();
            if (e.flags & 1) continue;
            std::vector<uint8_t> ack = Honest(req, size_t(n));
            if (e.flags & 2) {
                ack = e.raw;
                if (e.extras & 8) Put16(ack, 6, Get16(req + 6));
            }
            if (e.flags & 8) Put16(ack, 0, e.status);
            if (e.flags & 16) Put16(ack, 2, e.code);
            if (e.flags & 32) Put16(ack, 4, e.length);
            if (e.flags & 64) ack.resize(std::min<size_t>(ack.size(), e.cut % (ack.size() + 1)));
            if (e.flags & 128) Put16(ack, 6, uint16_t(Get16(req + 6) - e.idDelta));
            if (e.extras & 1) {
                std::vector<uint8_t> old = Honest(req, size_t(n));
                Put16(old, 6, uint16_t(Get16(req + 6) - 1 - (e.extras >> 4)));
                Send(m_fd, old, from);
            }
            if (e.extras & 2) Send(m_stranger, ack, from);
            Send(m_fd, ack, from);
            if (e.extras & 4) Send(m_fd, ack, from);
        }
    }

    uint32_t m_mode, m_capabilities;
    std::vector<Entry> m_script;
    size_t m_next = 0;
    int m_fd = -1, m_stranger = -1;
    sockaddr_in m_address{};
    std::thread m_thread;
};

void Drive(GxImp::CControlChannel& channel, fuzz::Input& in) {
    while (!in.Empty()) {
        const uint8_t op = in.U8();
        switch (op % 10) {
            case 0:
            case 1: {
                const size_t count = (op & 0x80) ? in.U16() % 300 : 1 + in.U8() % 4;
                const uint32_t base = in.U32() & ~3u;
                std::vector<uint32_t> addresses(count), values(count, 0);
                for (size_t i = 0; i < count; ++i) addresses[i] = base + 4 * uint32_t(i);
                if (op % 10 == 0) {
                    if (channel.ReadReg(addresses.data(), values.data(), count) == 0)
                        for (size_t i = 0; i < count; ++i)
                            (void)values[i];  // every value was written (no sanitizer report)
                } else
                    channel.WriteReg(addresses.data(), values.data(), count);
                break;
            }
            case 2: {
                const uint32_t address = in.U32();
                const size_t count = in.U16() % 2200;
                std::unique_ptr<uint8_t[]> bytes(new uint8_t[count ? count : 1]);
                channel.ReadMem(address, count ? bytes.get() : nullptr, count);
                break;
            }
            case 3: {
                const uint32_t address = in.U32();
                const size_t count = in.U16() % 1200;
                std::unique_ptr<uint8_t[]> bytes(new uint8_t[count ? count : 1]());
                channel.WriteMem(address, count ? bytes.get() : nullptr, count);
                break;
            }
            case 4: {
                sockaddr_in to{};
                to.sin_family = (op & 0x80) ? AF_INET6 : AF_INET;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                to.sin_port = htons(in.U16());
                if (op & 0x40)
                    channel.CloseStream(in.U8() % 4);
                else
                    channel.OpenStream(in.U8() % 4, reinterpret_cast<sockaddr*>(&to));
                break;
            }
            case 5: {
                sockaddr_in to{};
                to.sin_family = (op & 0x80) ? AF_INET6 : AF_INET;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                to.sin_port = htons(in.U16());
                if (op & 0x40)
                    channel.CloseMessageChannel();
                else
                    channel.OpenMessageChannel(reinterpret_cast<sockaddr*>(&to), in.U16(), in.U16());
                break;
            }
            case 6:
                // Long timeouts only: the heartbeat must stay quiet during an input.
                channel.SetHeartbeatTimeout((op & 0x80) ? 499 : 30000 + in.U16());
                break;
            case 7: {
                const uint32_t id = in.U8() % 9;
                uint8_t value[8] = {};
                size_t length = 0;
                const size_t size = in.U8() % 9;
                if (op & 0x80) {
                    // Short time-outs and few retries only, to keep each input quick.
                    uint32_t v = id < 4 ? 1 + in.U8() % 8 : in.U8() % 3;
                    std::memcpy(value, &v, 4);
                    channel.SetProperty(id, (op & 0x40) ? nullptr : value, size);
                } else {
                    channel.GetProperty(id, (op & 0x40) ? nullptr : value, size, (op & 0x20) ? nullptr : &length);
                    if ((op & 0x20) == 0 && length) FUZZ_CHECK(length == 4 && size >= 4);
                }
                break;
            }
            case 8:
                channel.EnableCommandDuplication(op & 0x80);
                break;
            default: {
                uint32_t address = GEV_REG_DEVICE_MODE, value = 0;
                channel.ReadReg(&address, &value, 1);
                break;
            }
        }
    }
}
}  // namespace

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint16_t scriptSize = std::min<size_t>(in.U16(), in.Remaining());
    const std::vector<uint8_t> script = in.Bytes(scriptSize);
    const uint32_t access = in.U8() % 4;
    const uint32_t mode = in.Bit() ? 0x80000000u : 0;
    const uint32_t capabilities = in.U8();

    Device device(script.data(), script.size(), mode, capabilities);
    auto* channel = new GxImp::CControlChannel();
    const uint32_t quick = 3;  // ms per attempt
    for (uint32_t id = 0; id < 4; ++id) channel->SetProperty(id, &quick, 4);
    channel->StoreHeartbeatTimeout(60000);
    if (channel->Open(device.Address(), access) != 0) {
        channel->Release();
        return 0;
    }
    Drive(*channel, in);
    channel->Destroy();
    return 0;
}

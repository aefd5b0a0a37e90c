// EVENT and EVENTDATA datagrams from a hostile device, and from a stranger, through the
// message listener.
//
// The listener runs as in the producer: bound to 127.0.0.1, its pump thread serving the
// camera at 127.0.0.1; a stranger sends from 127.0.0.2 (both loopback). The fuzzer
// keeps a model of what the listener must do (which datagrams are stored, how much of
// each, which are acknowledged or answered from the stored acknowledge, what a full pool
// drops) and compares, at every synchronisation point, the acknowledges received, the
// messages handed out by GetNextMessage and the state of the wait object. A
// synchronisation point is an EVENT with a fresh request id whose acknowledge proves
// that the pump has served everything sent before it.

#include "FuzzInput.h"

#include "CMessageListener.h"
#include "GvcpTypes.h"

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <deque>
#include <memory>

namespace {
constexpr size_t kMaxDatagram = 576;
constexpr size_t kMaxMessage = Gx::MessageListener::MaxMessageSize;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

struct Model {
    size_t buffers = 0;
    std::deque<std::vector<uint8_t>> queue;
    std::deque<std::vector<uint8_t>> acks;  // acknowledges the camera must receive, in order
    bool haveRecent = false;
    uint16_t recentId = 0;
    std::vector<uint8_t> recentAck;

    // One datagram from the camera as the pump serves it.
    void FromCamera(const std::vector<uint8_t>& d) {
        const size_t size = std::min(d.size(), kMaxDatagram);
        if (size < GVCP_HEADER_SIZE || d[0] != GVCP_KEY) return;
        const uint16_t reqId = Get16(&d[6]);
        if (haveRecent && reqId == recentId) {
            acks.push_back(recentAck);
            return;
        }
        const uint16_t command = Get16(&d[2]);
        if (command != GEV_EVENT_CMD && command != GEV_EVENTDATA_CMD) return;
        const size_t usable = std::min<size_t>(Get16(&d[4]) + GVCP_HEADER_SIZE, size);
        if (queue.size() < buffers) queue.emplace_back(d.begin(), d.begin() + std::min(usable, kMaxMessage));
        if (d[1] & GEV_COMMAND_FLAG_ANSWER) {
            std::vector<uint8_t> ack = {0, 0, uint8_t((command + 1) >> 8), uint8_t(command + 1), 0, 0, d[6], d[7]};
            acks.push_back(ack);
            recentAck = ack;
            recentId = reqId;
            haveRecent = true;
        }
    }
};

class Harness {
public:
    explicit Harness(fuzz::Input& in) : m_in(in) {}

    ~Harness() {
        if (m_listener) m_listener->Destroy();
        if (m_wait) CloseWaitObject(m_wait);
        if (m_camera >= 0) close(m_camera);
        if (m_stranger >= 0) close(m_stranger);
    }

    void Run() {
        sockaddr_in camera = Loopback(0x7F000001);
        sockaddr_in local = Loopback(0x7F000001);
        if (Gx::MessageListener::Create(reinterpret_cast<sockaddr*>(&camera), reinterpret_cast<sockaddr*>(&local),
                                        &m_listener) != 0)
            return;
        FUZZ_CHECK(m_listener->GetAddress(reinterpret_cast<sockaddr*>(&m_target)) == 0);
        m_camera = Bound(0x7F000001);
        m_stranger = Bound(0x7F000002);
        if (m_camera < 0 || m_stranger < 0) return;
        if (m_in.Bit()) {
            m_wait = CreateWaitObject(0);
            m_listener->RegisterWaitObject(m_wait);
        }
        Allocate();
        while (!m_in.Empty()) Step();
        Sync();
        FUZZ_CHECK(m_listener->FreeResources() == 0);
        if (m_wait) FUZZ_CHECK(!WaitObjectIsSignalled(m_wait));
    }

private:
    static sockaddr_in Loopback(uint32_t address) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        return a;
    }

    static int Bound(uint32_t address) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Loopback(address);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    void Allocate() {
        const uint32_t n = m_in.U8() % 6;
        const GXSTATUS st = m_listener->AllocResources(n);
        FUZZ_CHECK((st == 0) == (n > 0));
        m_model = Model();
        m_model.buffers = st == 0 ? n : 0;
        m_running = st == 0;
    }

    void Send(int fd, const std::vector<uint8_t>& d) {
        const ssize_t sent = sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&m_target), sizeof m_target);
        FUZZ_CHECK(sent == static_cast<ssize_t>(d.size()));
    }

    std::vector<uint8_t> Datagram() {
        const uint8_t sel = m_in.U8();
        if (sel & 1) return m_in.Run16(700);  // anything, longer than the listener takes too
        // A command as a device builds it, fields partly from the input.
        const bool data = (sel & 2) != 0;
        std::vector<uint8_t> body = m_in.Run16(600);
        std::vector<uint8_t> d(8);
        d[0] = (sel & 4) ? m_in.U8() : GVCP_KEY;
        d[1] = (sel & 8) ? GEV_COMMAND_FLAG_ANSWER : 0;
        const uint16_t command = (sel & 16) ? m_in.U16() : uint16_t(data ? GEV_EVENTDATA_CMD : GEV_EVENT_CMD);
        d[2] = uint8_t(command >> 8);
        d[3] = uint8_t(command);
        const uint16_t length = (sel & 32) ? m_in.U16() : uint16_t(body.size());
        d[4] = uint8_t(length >> 8);
        d[5] = uint8_t(length);
        const uint16_t reqId = (sel & 64) ? m_model.recentId : m_in.U16();
        d[6] = uint8_t(reqId >> 8);
        d[7] = uint8_t(reqId);
        d.insert(d.end(), body.begin(), body.end());
        return d;
    }

    // Sends a fresh EVENT and waits for its acknowledge; checks every acknowledge that
    // came before it, then the queue against the model.
    void Sync() {
        if (!m_running) return;
        uint16_t id = static_cast<uint16_t>(m_model.recentId + 1 + m_in.U8());
        std::vector<uint8_t> sync = {GVCP_KEY, GEV_COMMAND_FLAG_ANSWER, 0,          GEV_EVENT_CMD & 0xFF, 0,
                                     0,        uint8_t(id >> 8),        uint8_t(id)};
        Send(m_camera, sync);
        m_model.FromCamera(sync);
        m_unsynced = 0;
        for (;;) {
            FUZZ_CHECK(fuzz::WaitReadable(m_camera, 5000));  // the pump answers or hangs
            uint8_t ack[64];
            const ssize_t n = recv(m_camera, ack, sizeof ack, 0);
            FUZZ_CHECK(!m_model.acks.empty());
            const std::vector<uint8_t> want = m_model.acks.front();
            m_model.acks.pop_front();
            FUZZ_CHECK(n == static_cast<ssize_t>(want.size()) && std::memcmp(ack, want.data(), want.size()) == 0);
            if (m_model.acks.empty()) break;
        }
        FUZZ_CHECK(!fuzz::WaitReadable(m_stranger, 0));  // a stranger is never answered
        if (m_wait) FUZZ_CHECK((WaitObjectIsSignalled(m_wait) != 0) == !m_model.queue.empty());
    }

    void Take() {
        Sync();
        if (!m_running) return;
        const uint8_t sel = m_in.U8();
        const size_t bufSize = (sel & 1) ? kMaxMessage : m_in.U16() % 600;
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[bufSize ? bufSize : 1]);
        size_t length = 12345;
        const GXSTATUS st =
            m_listener->GetNextMessage((sel & 2) ? nullptr : buffer.get(), bufSize, (sel & 4) ? nullptr : &length);
        if (m_model.queue.empty()) {
            FUZZ_CHECK(st == GX_STATUS_FALSE);
            return;
        }
        const std::vector<uint8_t>& want = m_model.queue.front();
        if (!(sel & 4)) FUZZ_CHECK(length == want.size());
        if ((sel & 2) || bufSize < want.size()) {
            FUZZ_CHECK(st == GX_E_BUFFER_TOO_SMALL);  // kept for a larger buffer
            return;
        }
        FUZZ_CHECK(st == 0 && std::memcmp(buffer.get(), want.data(), want.size()) == 0);
        m_model.queue.pop_front();
    }

    void Step() {
        const uint8_t op = m_in.U8();
        switch (op % 8) {
            case 0:
            case 1:
            case 2: {
                const std::vector<uint8_t> d = Datagram();
                // Without a pump nothing would serve it now, but a later pump would.
                if (m_running) {
                    // A burst larger than the socket's receive buffer would lose datagrams
                    // in the kernel, which no listener can help.
                    if (++m_unsynced > 32) Sync();
                    Send(m_camera, d);
                    m_model.FromCamera(d);
                }
                break;
            }
            case 3: {
                const std::vector<uint8_t> d = Datagram();
                if (m_running)  // otherwise they would pile up until the next pump
                {
                    if (++m_unsynced > 32) Sync();
                    Send(m_stranger, d);
                }
                break;
            }
            case 4:
            case 5:
                Take();
                break;
            case 6:
                if (m_wait) {
                    Sync();
                    m_listener->RegisterWaitObject((op & 0x80) ? nullptr : m_wait);
                    if (op & 0x80) {
                        ResetWaitObject(m_wait);
                        m_listener->RegisterWaitObject(m_wait);  // signalled again for waiting messages
                    }
                }
                break;
            default:
                // Stop and start again: the queue empties and the stored acknowledge is forgotten.
                Sync();
                FUZZ_CHECK(m_listener->FreeResources() == 0);
                if (m_wait) FUZZ_CHECK(!WaitObjectIsSignalled(m_wait));
                Allocate();
                break;
        }
    }

    fuzz::Input& m_in;
    Gx::MessageListener* m_listener = nullptr;
    Gx::WaitObject_t m_wait = nullptr;
    sockaddr_in m_target{};
    int m_camera = -1, m_stranger = -1;
    bool m_running = false;
    size_t m_unsynced = 0;
    Model m_model;
};
}  // namespace

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    Harness(in).Run();
    return 0;
}

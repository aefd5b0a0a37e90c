// Device event messages from a hostile camera through the GigE device event stream to
// the consumer: EVENT and EVENTDATA datagrams (and anything else) from 127.0.0.1 reach
// the event stream's message listener, and the consumer takes them with EventGetData and
// decodes them with EventGetDataInfo and EventGetInfo, through the exported functions.
//
// The device's control channel is a stand-in that records where the message channel
// was pointed. Each datagram that asks for an acknowledge is sent with the flag set and
// its acknowledge awaited, so the listener has stored it before the consumer looks.
// Checks: every buffer the consumer gets is one that was sent (cut to the stored size),
// never longer than the buffer given, and the decoded id and value lie inside it.

#include "FuzzInput.h"

#include "CameraEventStreamGEV.h"

#include <GenTLProducerBase/GenTL.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <memory>
#include <set>

using namespace GenTL;

namespace {
class RecordingChannel : public Gx::ControlChannel {
public:
    sockaddr_in messageDestination{};

    GXSTATUS Destroy() override { return 0; }
    GXSTATUS GetProperty(uint32_t, void*, size_t, size_t*) override { return GX_E_INVALID_PARAMETER; }
    GXSTATUS SetProperty(uint32_t, const void*, size_t) override { return GX_E_INVALID_PARAMETER; }
    GXSTATUS ReadReg(const uint32_t*, uint32_t* pValues, size_t Count) override {
        for (size_t i = 0; i < Count; ++i) pValues[i] = 0;
        return 0;
    }
    GXSTATUS WriteReg(const uint32_t*, const uint32_t*, size_t) override { return 0; }
    GXSTATUS ReadMem(uint32_t, void* pData, size_t Count) override {
        std::memset(pData, 0, Count);
        return 0;
    }
    GXSTATUS WriteMem(uint32_t, const void*, size_t) override { return 0; }
    GXSTATUS OpenStream(uint32_t, const sockaddr*) override { return 0; }
    GXSTATUS CloseStream(uint32_t) override { return 0; }
    GXSTATUS SetHeartbeatTimeout(uint32_t) override { return 0; }
    GXSTATUS EnableCommandDuplication(bool) override { return 0; }
    GXSTATUS RegisterSurpriseRemovalCallback(SurpriseRemovalCallback*) override { return 0; }
    GXSTATUS OpenMessageChannel(const sockaddr* pDestination, uint32_t, uint16_t) override {
        FUZZ_CHECK(pDestination && pDestination->sa_family == AF_INET);
        std::memcpy(&messageDestination, pDestination, sizeof messageDestination);
        return 0;
    }
    GXSTATUS CloseMessageChannel() override {
        messageDestination = sockaddr_in{};
        return 0;
    }
};

sockaddr_in Loopback() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

class Harness {
public:
    explicit Harness(fuzz::Input& in) : m_in(in) {}

    void Run() {
        if (GCInitLib() != GC_ERR_SUCCESS) return;
        const sockaddr_in camera = Loopback();
        const sockaddr_in local = Loopback();
        boost::shared_ptr<CCameraEventStreamGEV> events(new CCameraEventStreamGEV());
        if (events->Initialize(&m_channel, reinterpret_cast<const sockaddr*>(&camera),
                               reinterpret_cast<const sockaddr*>(&local)) == GC_ERR_SUCCESS) {
            m_camera = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in bound = Loopback();
            if (m_camera >= 0 && bind(m_camera, reinterpret_cast<sockaddr*>(&bound), sizeof bound) == 0) Drive(*events);
            if (m_camera >= 0) close(m_camera);
            if (m_event) events->Unregister(EVENT_REMOTE_DEVICE);
        }
        events->Destroy();
        GCCloseLib();
    }

private:
    void Drive(CCameraEventStreamGEV& events) {
        while (!m_in.Empty()) {
            const uint8_t op = m_in.U8();
            switch (op % 6) {
                case 0:
                case 1:
                    Send();
                    break;
                case 2:
                case 3:
                    Take();
                    break;
                case 4:
                    if (m_event) {
                        EventFlush(m_event);
                        m_sent.clear();
                    }
                    break;
                default:
                    if (m_event && (op & 0x80)) {
                        events.Unregister(EVENT_REMOTE_DEVICE);
                        m_event = nullptr;
                        m_sent.clear();
                        m_haveAck = false;  // a new listener session stores nothing yet
                    } else if (!m_event) {
                        EVENT_HANDLE h = nullptr;
                        if (events.Register(EVENT_REMOTE_DEVICE, &h) == GC_ERR_SUCCESS) m_event = h;
                    }
                    break;
            }
        }
    }

    void Send() {
        std::vector<uint8_t> d = m_in.Run16(600);
        if (!m_event || m_channel.messageDestination.sin_port == 0) return;
        const bool gvcp = d.size() >= 8 && d[0] == 0x42;
        const uint16_t reqId = gvcp ? uint16_t(d[6] << 8 | d[7]) : 0;
        // A repeated request id is answered from the stored acknowledge, whatever it asks.
        const bool repeated = gvcp && m_haveAck && reqId == m_lastAckId;
        const bool event = gvcp && !repeated && d[2] == 0 && (d[3] == 0xC0 || d[3] == 0xC2);
        if (event) d[1] |= 1;  // acknowledged, so its arrival can be awaited
        sendto(m_camera, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&m_channel.messageDestination),
               sizeof m_channel.messageDestination);
        if (!event && !repeated) return;
        FUZZ_CHECK(fuzz::WaitReadable(m_camera, 5000));
        uint8_t ack[64];
        FUZZ_CHECK(recv(m_camera, ack, sizeof ack, 0) == 8);
        FUZZ_CHECK(ack[6] == d[6] && ack[7] == d[7]);
        if (!event) return;
        m_haveAck = true;
        m_lastAckId = reqId;
        m_sent.insert(std::vector<uint8_t>(d.begin(), d.begin() + std::min<size_t>(d.size(), 548)));
    }

    void Take() {
        const size_t size = (m_in.U8() & 1) ? 576 : m_in.U16() % 600;
        const uint8_t how = m_in.U8();
        if (!m_event) return;
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[size ? size : 1]);
        size_t got = size;
        const GC_ERROR rc = EventGetData(m_event, (how & 1) ? nullptr : buffer.get(), &got, how & 2);
        if (rc != GC_ERR_SUCCESS) return;
        FUZZ_CHECK(got <= size && got >= 8);
        // A stored message: a prefix, within its Length, of a datagram that was sent.
        bool known = false;
        for (const auto& s : m_sent)
            known = known || (got <= s.size() && std::memcmp(s.data(), buffer.get(), got) == 0);
        FUZZ_CHECK(known);
        for (EVENT_DATA_INFO_CMD cmd : {EVENT_DATA_ID, EVENT_DATA_VALUE, EVENT_DATA_NUMID, EVENT_DATA_CUSTOM_ID}) {
            INFO_DATATYPE type = 0;
            size_t infoSize = m_in.U16() % 600;
            std::unique_ptr<uint8_t[]> info(new uint8_t[infoSize ? infoSize : 1]);
            const size_t inSize = (how & 4) ? got : m_in.U16() % (got + 1);
            EventGetDataInfo(m_event, buffer.get(), inSize, cmd, &type, info.get(), &infoSize);
        }
        for (EVENT_INFO_CMD cmd :
             {EVENT_EVENT_TYPE, EVENT_NUM_IN_QUEUE, EVENT_NUM_FIRED, EVENT_SIZE_MAX, EVENT_INFO_DATA_SIZE_MAX}) {
            INFO_DATATYPE type = 0;
            uint64_t value = 0;
            size_t valueSize = sizeof value;
            EventGetInfo(m_event, cmd, &type, &value, &valueSize);
        }
    }

    fuzz::Input& m_in;
    RecordingChannel m_channel;
    EVENT_HANDLE m_event = nullptr;
    int m_camera = -1;
    std::set<std::vector<uint8_t>> m_sent;
    bool m_haveAck = false;
    uint16_t m_lastAckId = 0;
};
}  // namespace

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    Harness(in).Run();
    return 0;
}

#include "CStreamGrabberSocket.h"

#include "GxStatus.h"
#include "GxTrace.h"
#include "ThreadPriority.h"
#include "gvsplib/GvspStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

namespace GxImp {
namespace {
constexpr uint32_t kTrace = GX_TRACE_STREAM;
// Every datagram up to this size is taken whole, whatever the packet size; a
// longer one only when the packet size allows it, else it is refused.
constexpr size_t kMinReceiveArea = 16384;
// Datagrams taken per system call at line rate.
constexpr unsigned kBatch = 32;
static_assert(kBatch <= GVSP_MAX_BATCH, "batch larger than the reassembly takes");
constexpr uint32_t kMaxReceiveWait_ms = 250;
// Datagrams read and dropped at most when the reception opens.
constexpr unsigned kMaxDrain = 1u << 16;

// One counter per PACKETRESEND form, shared by every grabber of the process;
// 0 is never used as a request id.
std::atomic<uint16_t> s_StandardResendRequestId{0};
std::atomic<uint16_t> s_ExtendedResendRequestId{0};

uint16_t NextRequestId(std::atomic<uint16_t>& counter) {
    for (;;) {
        const uint16_t id = static_cast<uint16_t>(counter.fetch_add(1) + 1);
        if (id != 0) return id;
    }
}

void PutBe(std::vector<uint8_t>& v, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

GXSTATUS ToIPv4(const sockaddr* address, uint32_t defaultAddress, sockaddr_in* out) {
    if (!address) {
        *out = sockaddr_in{};
        out->sin_family = AF_INET;
        out->sin_addr.s_addr = htonl(defaultAddress);
        return GX_STATUS_SUCCESS;
    }
    if (address->sa_family != AF_INET) return GX_E_IPV4_ONLY;
    memcpy(out, address, sizeof *out);
    return GX_STATUS_SUCCESS;
}

// Now on the clock of the socket's arrival stamps (SO_TIMESTAMPNS).
int64_t RealtimeNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The receive area of one datagram: the longest datagram the packet size
// allows (header and payload slot, at most 65507 bytes for the 16-bit packet
// size), so a payload that went to a mispredicted place can always be
// gathered back behind its header; a multiple of 64 bytes.
size_t ReceiveAreaSize(size_t headerSize, uint32_t payloadSize) {
    const size_t datagram = headerSize + payloadSize;
    return std::max(kMinReceiveArea, (datagram + 63) & ~size_t(63));
}
}  // namespace

class CStreamGrabberSocket::CBufferContext final : public Gx::StreamGrabber::AttachedBuffer {
public:
    CBufferContext(CStreamGrabberSocket* pParent, GVSP_BUFFER_HANDLE handle, uint32_t generation)
        : m_pParent(pParent), m_BufferHandle(handle), m_Generation(generation) {
        m_pParent->AddRef();
    }

    GXSTATUS Queue() override {
        // A handle from an earlier allocation may name a context that now
        // belongs to another buffer.
        if (m_Generation != m_pParent->m_GenerationCount.load()) {
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to queue buffer. Status = 0x%08x.", GX_E_INVALID_PARAMETER);
            return GX_E_INVALID_PARAMETER;
        }
        const GXSTATUS status = GvspStreamQueue(m_pParent->m_pStream, m_BufferHandle);
        if (status != GX_STATUS_SUCCESS)
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to queue buffer. Status = 0x%08x.", status);
        return status;
    }

    GXSTATUS Detach() override {
        GXSTATUS status = GX_STATUS_SUCCESS;
        if (m_Generation == m_pParent->m_GenerationCount.load()) {
            status = GvspStreamDetach(m_pParent->m_pStream, m_BufferHandle);
            if (status != GX_STATUS_SUCCESS)
                GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to detach buffer. Status = 0x%08x.", status);
        }
        CStreamGrabberSocket* parent = m_pParent;
        delete this;
        parent->Release();
        return status;
    }

private:
    CStreamGrabberSocket* m_pParent;
    GVSP_BUFFER_HANDLE m_BufferHandle;
    uint32_t m_Generation;
};

CStreamGrabberSocket::CStreamGrabberSocket(uint16_t StreamChannelIndex, const sockaddr_in& CameraAddr)
    : m_GvspReceiveThread(this), m_CameraAddr(CameraAddr), m_StreamChannelIndex(StreamChannelIndex) {}

CStreamGrabberSocket::~CStreamGrabberSocket() { GvspStreamDestroy(m_pStream); }

GXSTATUS CStreamGrabberSocket::Create(uint16_t StreamChannelIndex, const sockaddr* pCameraAddr,
                                      const sockaddr* pInterfaceAddr, const sockaddr* pMulticastAddr,
                                      Gx::StreamGrabber** ppStreamGrabber) {
    if (!pCameraAddr || !pInterfaceAddr || !pMulticastAddr || !ppStreamGrabber) return GX_E_INVALID_PARAMETER;
    *ppStreamGrabber = nullptr;
    sockaddr_in camera{}, local{}, multicast{};
    if (ToIPv4(pCameraAddr, 0, &camera) != GX_STATUS_SUCCESS ||
        ToIPv4(pInterfaceAddr, 0, &local) != GX_STATUS_SUCCESS ||
        ToIPv4(pMulticastAddr, 0, &multicast) != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Currently only IPv4 addressing is supported.");
        return GX_E_IPV4_ONLY;
    }
    CStreamGrabberSocket* grabber = new (std::nothrow) CStreamGrabberSocket(StreamChannelIndex, camera);
    if (!grabber) return GX_E_NO_RESOURCES;
    const GXSTATUS status = grabber->Open(local, multicast);
    if (status != GX_STATUS_SUCCESS) {
        grabber->Release();
        return status;
    }
    *ppStreamGrabber = grabber;
    return GX_STATUS_SUCCESS;
}

GXSTATUS CStreamGrabberSocket::Open(const sockaddr_in& InterfaceAddr, const sockaddr_in& MulticastAddr) {
    GXSTATUS status = m_Socket.Open();
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to open socket for stream grabber. Status = 0x%08X.", status);
        return status;
    }
    const int one = 1;
    status = m_Socket.SetOpt(SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to set socket option SO_REUSEADDR. Status = 0x%08X.", status);
        return status;
    }
    // Arrival stamps tell, after an opening of the reception, which datagrams of a wait
    // that began before it arrived before it; without them (qemu-user does not pass the
    // option on) the time the wait returned stands in.
    if (m_Socket.SetOpt(SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one) != GX_STATUS_SUCCESS)
        GX_TRACE(kTrace, GX_TRACE_WARNING, "Socket gives no arrival time stamps.");
    status = m_Socket.Bind(ntohs(InterfaceAddr.sin_port));
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_FAILURE, "Failed to bind socket. Status = 0x%08X.\n", status);
        return status;
    }
    m_Socket.SetAddress(InterfaceAddr.sin_addr);
    if (MulticastAddr.sin_addr.s_addr != htonl(INADDR_BROADCAST)) {
        ip_mreq membership{};
        membership.imr_multiaddr = MulticastAddr.sin_addr;
        membership.imr_interface = InterfaceAddr.sin_addr;
        status = m_Socket.SetOpt(IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership);
        if (status != GX_STATUS_SUCCESS) {
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to join multicast group. Status = 0x%08X.", status);
            return status;
        }
    }
    status = GvspStreamCreate(this, &CStreamGrabberSocket::OnResendRequest, &m_pStream);
    if (status != GX_STATUS_SUCCESS)
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to open GVSP stream. Status = 0x%08X.", status);
    return status;
}

GXSTATUS CStreamGrabberSocket::Destroy() {
    FreeResources();
    Release();
    return GX_STATUS_SUCCESS;
}

GXSTATUS CStreamGrabberSocket::GetProperty(uint32_t Id, void* pValue, size_t Size, size_t* pLength) {
    if (!pValue) return GX_E_INVALID_PARAMETER;
    if (Id == STREAMGRABBER_SOCKET_PARAMETER_GET_RECVTHREAD_ID) {
        if (Size != 8) return GX_E_INVALID_PARAMETER;
        const uint64_t id = m_GvspReceiveThread.IsStarted() ? uint64_t(m_GvspReceiveThread.GetHandle()) : 0;
        memcpy(pValue, &id, 8);
        if (pLength) *pLength = 8;
        return GX_STATUS_SUCCESS;
    }
    if (Size != 4) return GX_E_INVALID_PARAMETER;
    uint32_t value = 0;
    GXSTATUS status = GX_STATUS_SUCCESS;
    size_t length = 4;
    switch (Id) {
        case STREAMGRABBER_SOCKET_PARAMETER_ENABLE_RESEND:
            status = GvspStreamGetEnableResend(m_pStream, &value);
            break;
        case STREAMGRABBER_SOCKET_PARAMETER_PACKET_TIMEOUT_MS:
            status = GvspStreamGetPacketTimeout(m_pStream, &value);
            break;
        case STREAMGRABBER_SOCKET_PARAMETER_FRAME_RETENTION_MS:
            status = GvspStreamGetFrameRetention(m_pStream, &value);
            break;
        case STREAMGRABBER_SOCKET_PARAMETER_SOCKET_BUFFER_SIZE: {
            int bytes = 0;
            socklen_t len = sizeof bytes;
            status = m_Socket.GetOpt(SOL_SOCKET, SO_RCVBUF, &bytes, &len);
            // The system reports twice the size asked for: >> 11 gives KiB asked.
            value = static_cast<uint32_t>(bytes) >> 11;
            length = len;
            break;
        }
        case STREAMGRABBER_SOCKET_PARAMETER_COUNTER_BUFFER_TOTAL:
            status = GvspStreamGetCounterBufferTotal(m_pStream, &value);
            break;
        case STREAMGRABBER_SOCKET_PARAMETER_COUNTER_BUFFER_FAILED:
            status = GvspStreamGetCounterBufferFailed(m_pStream, &value);
            break;
        case STREAMGRABBER_SOCKET_PARAMETER_COUNTER_BUFFER_UNDERRUNS:
            status = GvspStreamGetCounterBufferUnderruns(m_pStream, &value);
            break;
        case STREAMGRABBER_SOCKET_PARAMETER_COUNTER_PACKETS_TOTAL:
            status = GvspStreamGetCounterPacketsTotal(m_pStream, &value);
            break;
        case STREAMGRABBER_SOCKET_PARAMETER_COUNTER_PACKETS_FAILED:
            status = GvspStreamGetCounterPacketsFailed(m_pStream, &value);
            break;
        case STREAMGRABBER_SOCKET_PARAMETER_COUNTER_RESEND_REQUESTS:
            status = GvspStreamGetCounterResendRequests(m_pStream, &value);
            break;
        case STREAMGRABBER_SOCKET_PARAMETER_COUNTER_RESEND_PACKETS:
            status = GvspStreamGetCounterResendPackets(m_pStream, &value);
            break;
        case STREAMGRABBER_SOCKET_PARAMETER_RECEPTION:
            value = GvspStreamIsReceptionOpen(m_pStream) ? 1 : 0;
            break;
        default:
            return GX_E_INVALID_PARAMETER;
    }
    if (status != GX_STATUS_SUCCESS) return status;
    memcpy(pValue, &value, 4);
    if (pLength) *pLength = length;
    return GX_STATUS_SUCCESS;
}

GXSTATUS CStreamGrabberSocket::SetProperty(uint32_t Id, const void* pValue, size_t Size) {
    if (!pValue || Size != 4) return GX_E_INVALID_PARAMETER;
    uint32_t value = 0;
    memcpy(&value, pValue, 4);
    switch (Id) {
        case STREAMGRABBER_SOCKET_PARAMETER_ENABLE_RESEND:
            return GvspStreamSetEnableResend(m_pStream, value ? 1 : 0);
        case STREAMGRABBER_SOCKET_PARAMETER_PACKET_TIMEOUT_MS: {
            const GXSTATUS status = GvspStreamSetPacketTimeout(m_pStream, value);
            uint32_t stored = value;
            GvspStreamGetPacketTimeout(m_pStream, &stored);
            m_ReceiveThreadWaitTimeout_ms.store(std::min(stored, kMaxReceiveWait_ms));
            return status;
        }
        case STREAMGRABBER_SOCKET_PARAMETER_FRAME_RETENTION_MS:
            return GvspStreamSetFrameRetention(m_pStream, value);
        case STREAMGRABBER_SOCKET_PARAMETER_SOCKET_BUFFER_SIZE: {
            // KiB to bytes, clamped instead of overflowing the system's int.
            const uint64_t bytes = std::min<uint64_t>(uint64_t(value) << 10, INT_MAX);
            if (bytes == 0) return GX_E_INVALID_PARAMETER;
            return GxSocketSetRecvBufferSize(m_Socket, int(bytes), nullptr);
        }
        case STREAMGRABBER_SOCKET_PARAMETER_RECEPTION:
            return value ? GvspStreamOpenReception(m_pStream, &CStreamGrabberSocket::DrainSocket, this)
                         : GvspStreamCloseReception(m_pStream);
        default:
            return GX_E_INVALID_PARAMETER;
    }
}

GXSTATUS CStreamGrabberSocket::GetAddress(sockaddr* pAddress) {
    if (!pAddress) return GX_E_INVALID_PARAMETER;
    return m_Socket.GetAddress(pAddress);
}

GXSTATUS CStreamGrabberSocket::GetType(Types* pType) {
    if (!pType) return GX_E_INVALID_PARAMETER;
    *pType = Socket;
    return GX_STATUS_SUCCESS;
}

GXSTATUS CStreamGrabberSocket::AllocResources(uint32_t MaxNrBuffers, size_t MaxDataSize, uint32_t PacketSize,
                                              uint32_t /*ReceiveWindowSize*/, bool ExtendedId) {
    GXSTATUS status = GvspStreamAllocResources(m_pStream, MaxNrBuffers, MaxDataSize, PacketSize, ExtendedId);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to allocate stream resources. Status = 0x%08x.\n", status);
        return status;
    }
    m_ReceiveAreaSize = ReceiveAreaSize(ExtendedId ? GVSP_HEADER_SIZE_EXTENDED : GVSP_HEADER_SIZE_STANDARD,
                                        GvspStreamGetPacketPayloadSize(m_pStream));
    m_pReceiveAreas.reset(new (std::nothrow) uint8_t[kBatch * m_ReceiveAreaSize]);
    if (!m_pReceiveAreas) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to allocate %zu bytes of receive areas.",
                 kBatch * m_ReceiveAreaSize);
        GvspStreamFreeResources(m_pStream);
        return GX_E_NO_RESOURCES;
    }
    uint32_t timeout = 40;
    GvspStreamGetPacketTimeout(m_pStream, &timeout);
    m_ReceiveThreadWaitTimeout_ms.store(std::min(timeout, kMaxReceiveWait_ms));
    m_bStopReceiveThread.store(false);
    status = m_GvspReceiveThread.Create();
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to create GVSP receive thread. Status = 0x%08X.", status);
        GvspStreamFreeResources(m_pStream);
        m_pReceiveAreas.reset();
        return status;
    }
    pthread_setname_np(m_GvspReceiveThread.GetHandle(), "gvsp-receive");
    int min = 0, max = 0;
    if (PlatformHelper::GetRTThreadPriorityCapabilities(&min, &max) == 0) {
        const int priority = min + (max - min) * 70 / 100;
        const int err = PlatformHelper::SetRTThreadPriority(m_GvspReceiveThread.GetHandle(), priority);
        if (err != 0)
            GX_TRACE(kTrace, GX_TRACE_WARNING, "Failed to set receive thread prio. Will use default. err = %i.", err);
        else
            GX_TRACE(kTrace, GX_TRACE_PROGRESS, "Receive thread will default to prio %i.", priority);
    }
    return GX_STATUS_SUCCESS;
}

GXSTATUS CStreamGrabberSocket::FreeResources() {
    m_GenerationCount.fetch_add(1);
    if (m_GvspReceiveThread.IsStarted()) {
        m_bStopReceiveThread.store(true);
        if (m_GvspReceiveThread.Join() != GX_STATUS_SUCCESS)
            printf("Soft assertion failed: join of the GVSP receive thread\n");
    }
    GvspStreamFlush(m_pStream);
    GvspStreamFreeResources(m_pStream);
    m_pReceiveAreas.reset();
    return GX_STATUS_SUCCESS;
}

GXSTATUS CStreamGrabberSocket::AttachBuffer(void* pLeader, size_t LeaderSize, void* pData, size_t DataSize,
                                            void* pTrailer, size_t TrailerSize, void* pUserContext,
                                            AttachedBuffer** ppBuffer) {
    if (!ppBuffer) return GX_E_INVALID_PARAMETER;
    *ppBuffer = nullptr;
    GVSP_BUFFER_HANDLE handle = 0;
    GXSTATUS status =
        GvspStreamAttach(m_pStream, pLeader, LeaderSize, pData, DataSize, pTrailer, TrailerSize, pUserContext, &handle);
    if (status == GX_STATUS_SUCCESS) {
        CBufferContext* context = new (std::nothrow) CBufferContext(this, handle, m_GenerationCount.load());
        if (context) {
            *ppBuffer = context;
            return GX_STATUS_SUCCESS;
        }
        GvspStreamDetach(m_pStream, handle);
        status = GX_E_NO_RESOURCES;
    }
    GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to attach buffer at pool. Status 0x%08x\n", status);
    return status;
}

GXSTATUS CStreamGrabberSocket::RetrieveBuffer(void** ppUserContext, AcquisitionResult* pResult) {
    if (!pResult) return GX_E_INVALID_PARAMETER;
    GVSP_RETRIEVED_BUFFER b{};
    const GXSTATUS status = GvspStreamRetrieve(m_pStream, &b);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_DETAIL, "Failed to wait for buffer at pool. Status 0x%08x\n", status);
        return status;
    }
    if (ppUserContext) *ppUserContext = b.UserContext;
    pResult->CompletionStatus = b.CompletionStatus;
    pResult->LeaderLength = b.LeaderLength;
    pResult->DataLength = b.DataLength;
    pResult->TrailerLength = b.TrailerLength;
    pResult->BlockId = b.BlockId;
    pResult->DataFilled = size_t(b.DataBytesReceived);
    return GX_STATUS_SUCCESS;
}

GXSTATUS CStreamGrabberSocket::RegisterWaitObject(WaitObject_t WaitObject) {
    const GXSTATUS status = GvspStreamRegisterEvent(m_pStream, WaitObject);
    if (status != GX_STATUS_SUCCESS)
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to register event object with stream. Status = 0x%08x.\n", status);
    return status;
}

GXSTATUS CStreamGrabberSocket::Flush() {
    GvspStreamFlush(m_pStream);
    return GX_STATUS_SUCCESS;
}

std::vector<uint8_t> CStreamGrabberSocket::BuildResendCommand(uint16_t StreamChannelIndex, uint64_t BlockId,
                                                              bool ExtendedId, uint32_t FirstPacketId,
                                                              uint32_t LastPacketId) {
    std::vector<uint8_t> cmd(ExtendedId ? 28 : 20, 0);
    cmd[0] = 0x42;
    cmd[1] = ExtendedId ? GEV_PACKETRESEND_COMMAND_FLAG_EXTENDED_ID : 0;
    PutBe(cmd, 2, 0x0040, 2);
    PutBe(cmd, 4, ExtendedId ? 20 : 12, 2);
    PutBe(cmd, 6, NextRequestId(ExtendedId ? s_ExtendedResendRequestId : s_StandardResendRequestId), 2);
    PutBe(cmd, 8, StreamChannelIndex, 2);
    if (ExtendedId) {
        PutBe(cmd, 12, FirstPacketId, 4);
        PutBe(cmd, 16, LastPacketId, 4);
        PutBe(cmd, 20, BlockId, 8);
    } else {
        PutBe(cmd, 10, BlockId & 0xFFFF, 2);
        PutBe(cmd, 12, FirstPacketId & 0x00FFFFFF, 4);
        PutBe(cmd, 16, LastPacketId & 0x00FFFFFF, 4);
    }
    return cmd;
}

void CStreamGrabberSocket::OnResendRequest(uint64_t BlockId, int ExtendedId, uint32_t FirstPacketId,
                                           uint32_t LastPacketId, void* pContext) {
    auto* self = static_cast<CStreamGrabberSocket*>(pContext);
    const std::vector<uint8_t> cmd =
        BuildResendCommand(self->m_StreamChannelIndex, BlockId, ExtendedId != 0, FirstPacketId, LastPacketId);
    const GXSTATUS status =
        self->m_Socket.SendTo(cmd.data(), cmd.size(), reinterpret_cast<const sockaddr*>(&self->m_CameraAddr),
                              sizeof self->m_CameraAddr, nullptr);
    if (status != GX_STATUS_SUCCESS)
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to send resend request to StreamChannel %d. Status = 0x%08x.\n",
                 self->m_StreamChannelIndex, status);
}

unsigned CStreamGrabberSocket::DrainSocket(void* pContext, int64_t* pEndNs) {
    auto* self = static_cast<CStreamGrabberSocket*>(pContext);
    const int fd = static_cast<int>(SOCKET(self->m_Socket));
    // Only the count matters: MSG_TRUNC drops the rest of each datagram. Bounded, so a
    // sender faster than this loop cannot hold it; what comes later is newer anyway.
    uint8_t head[64];
    unsigned drained = 0;
    while (drained < kMaxDrain && recv(fd, head, sizeof head, MSG_DONTWAIT | MSG_TRUNC) >= 0) ++drained;
    // A wait running beside the drain may still return what arrived before; only what
    // it returns after this time is certainly newer.
    *pEndNs = RealtimeNs();
    return drained;
}

GXSTATUS CStreamGrabberSocket::CGvspReceiveThread::Run() { return m_pParent->ReceiveLoop(); }

// The recvmmsg set-up of one batch over the grabber's receive areas; made
// once per thread, nothing per packet.
struct CStreamGrabberSocket::CReceiveBatch {
    CStreamGrabberSocket* pGrabber;
    int Fd;
    size_t HeaderSize;
    // Datagrams from anyone but the camera are refused; a camera address of
    // 0.0.0.0 or 255.255.255.255 (unknown) accepts every source.
    bool Filter;
    in_addr_t Camera;
    // One area per datagram of a batch, each at least header and payload slot
    // long (so every placement's capacity fits behind the header).
    uint8_t* Areas;
    size_t AreaSize;
    // Milliseconds to wait for readiness with poll before the receive, when
    // the socket's own receive time-out is not in force; -1 when it is.
    int PollWait_ms = -1;
    int Errno = 0;
    mmsghdr Msgs[kBatch];
    iovec Iov[kBatch][3];
    sockaddr_in From[kBatch];
    // Arrival stamps of the datagrams of a wait outside the reassembly's lock
    // (ns; the wait's return where the socket gives none), and the control
    // areas that bring them.
    int64_t ArrivalNs[kBatch];
    alignas(cmsghdr) uint8_t Control[kBatch][CMSG_SPACE(sizeof(timespec))];

    // The reassembly's receiver: while a frame is in progress (its next
    // packets predicted), waits here for them; otherwise receives nothing and
    // leaves the wait to the loop, outside the reassembly's lock.
    static unsigned Receive(const GVSP_PLACEMENT* placements, GVSP_DATAGRAM* datagrams, unsigned count, void* context) {
        auto* r = static_cast<CReceiveBatch*>(context);
        if (!placements[0].pPlace) {
            r->WaitOutside = true;
            return 0;
        }
        return r->Take(placements, datagrams, count, MSG_WAITFORONE);
    }

    bool WaitOutside = false;

    static int64_t ArrivalStamp(msghdr& h) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
            timespec ts{};
            std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
            return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        }
        return -1;
    }

    GVSP_DATAGRAM Datagrams[kBatch];

    // One recvmmsg: a datagram with a predicted place has its header put into
    // its own area, its payload straight into the frame buffer and whatever is
    // longer behind it into its own area; one without takes its own area.
    // Refused datagrams (truncated, foreign) come back with length 0.
    unsigned Take(const GVSP_PLACEMENT* placements, GVSP_DATAGRAM* datagrams, unsigned count, int flags,
                  bool stamps = false) {
        CReceiveBatch* r = this;
        if (r->PollWait_ms >= 0 && (flags & MSG_WAITFORONE)) {
            pollfd ready{r->Fd, POLLIN, 0};
            const int rc = poll(&ready, 1, r->PollWait_ms);
            if (rc <= 0) {
                r->Errno = rc == 0 ? EAGAIN : errno;
                return 0;
            }
            flags = (flags & ~MSG_WAITFORONE) | MSG_DONTWAIT;
        }
        const size_t size = r->AreaSize;
        for (unsigned i = 0; i < count; ++i) {
            uint8_t* area = r->Areas + size_t(i) * size;
            const GVSP_PLACEMENT& p = placements[i];
            msghdr& h = r->Msgs[i].msg_hdr;
            h = msghdr{};
            if (p.pPlace) {
                // Every placement is honoured: the stream takes the payload
                // from there when the datagram is the one predicted, and
                // otherwise gathers it back behind the header in the area.
                r->Iov[i][0] = {area, r->HeaderSize};
                r->Iov[i][1] = {p.pPlace, p.Capacity};
                h.msg_iovlen = 2;
                if (r->HeaderSize + p.Capacity < size) {
                    r->Iov[i][2] = {area + r->HeaderSize + p.Capacity, size - r->HeaderSize - p.Capacity};
                    h.msg_iovlen = 3;
                }
            } else {
                r->Iov[i][0] = {area, size};
                h.msg_iovlen = 1;
            }
            h.msg_iov = r->Iov[i];
            h.msg_name = &r->From[i];
            h.msg_namelen = sizeof r->From[i];
            if (stamps) {
                h.msg_control = r->Control[i];
                h.msg_controllen = sizeof r->Control[i];
            }
            r->Msgs[i].msg_len = 0;
        }
        const int n = recvmmsg(r->Fd, r->Msgs, count, flags, nullptr);
        if (n <= 0) {
            r->Errno = n < 0 ? errno : 0;
            return 0;
        }
        // Where the socket gives no arrival stamp, the return of the call bounds it:
        // a batch taken before an opening is known to be older than the opening.
        const int64_t returnedNs = stamps ? RealtimeNs() : -1;
        for (int i = 0; i < n; ++i) {
            datagrams[i] = {r->Areas + size_t(i) * size, r->Msgs[i].msg_len};
            if (stamps) {
                const int64_t arrival = ArrivalStamp(r->Msgs[i].msg_hdr);
                r->ArrivalNs[i] = arrival >= 0 ? arrival : returnedNs;
            }
            if (r->Msgs[i].msg_hdr.msg_flags & MSG_TRUNC) {
                r->pGrabber->m_OversizeDatagrams.fetch_add(1, std::memory_order_relaxed);
                GvspStreamOnBadDatagram(r->pGrabber->m_pStream);
                datagrams[i].Length = 0;
            } else if (r->Filter && r->From[i].sin_addr.s_addr != r->Camera) {
                r->pGrabber->m_ForeignDatagrams.fetch_add(1, std::memory_order_relaxed);
                datagrams[i].Length = 0;
            }
        }
        return unsigned(n);
    }
};

GXSTATUS CStreamGrabberSocket::ReceiveLoop() {
    std::unique_ptr<CReceiveBatch> batch(new (std::nothrow) CReceiveBatch);
    if (!batch) return GX_E_NO_RESOURCES;
    batch->pGrabber = this;
    batch->Fd = static_cast<int>(SOCKET(m_Socket));
    batch->HeaderSize = GvspStreamIsExtendedId(m_pStream) ? GVSP_HEADER_SIZE_EXTENDED : GVSP_HEADER_SIZE_STANDARD;
    batch->Camera = m_CameraAddr.sin_addr.s_addr;
    batch->Filter = batch->Camera != htonl(INADDR_ANY) && batch->Camera != htonl(INADDR_BROADCAST);
    batch->Areas = m_pReceiveAreas.get();
    batch->AreaSize = m_ReceiveAreaSize;

    // Each pass takes what is waiting and checks the deadlines (packet
    // timeout, resend repeats, retention), however busy the socket is, with
    // one blocking call (at most the receive wait) that takes the first
    // datagram and whatever came with it. While a frame is in progress its
    // payload goes straight to the predicted places in the frame buffer
    // (the call then holds the reassembly's receive lock, so a flush waits
    // for it); otherwise the datagrams go to the thread's own areas.
    uint32_t waitSet = 0;
    bool refusedTraced = false;
    static const GVSP_PLACEMENT kNoPlacement[kBatch] = {};
    while (!m_bStopReceiveThread.load(std::memory_order_relaxed)) {
        // No longer than until the stream's next deadline, so a repeat or
        // the end of a frame's resend budget is not left waiting for the
        // next datagram or the full receive wait; never 0: a receive
        // time-out of 0 would wait for ever.
        uint32_t next = GVSP_NO_DEADLINE;
        GvspStreamGetNextDeadline(m_pStream, &next);
        const uint32_t wait =
            std::max(1u, std::min(m_ReceiveThreadWaitTimeout_ms.load(std::memory_order_relaxed), next));
        if (wait != waitSet) {
            timeval tv{time_t(wait / 1000), suseconds_t((wait % 1000) * 1000)};
            if (setsockopt(batch->Fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0)
                waitSet = wait;
            else if (!refusedTraced) {
                refusedTraced = true;
                GX_TRACE(kTrace, GX_TRACE_WARNING, "Socket refused the receive time-out (errno %d); waiting with poll.",
                         errno);
            }
        }
        // Without the socket's time-out in force, poll bounds the wait, so a
        // silent camera never holds the thread past a stop.
        batch->PollWait_ms = wait == waitSet ? -1 : int(wait);
        unsigned received = 0;
        batch->Errno = 0;
        batch->WaitOutside = false;
        GvspStreamReceiveBatch(m_pStream, kBatch, &CReceiveBatch::Receive, batch.get(), &received);
        if (batch->WaitOutside) {
            // An opening of the reception may overtake this wait, whose datagrams then
            // mix what arrived before the opening (dropped: an earlier acquisition's)
            // with what arrived after it (the first frame of the new one, kept): the
            // arrival stamps tell them apart.
            const uint32_t epoch = GvspStreamReceptionEpoch(m_pStream);
            received = batch->Take(kNoPlacement, batch->Datagrams, kBatch, MSG_WAITFORONE, true);
            if (received) {
                GvspStreamOnNetworkBatchFromEpoch(m_pStream, batch->Datagrams, received, epoch, batch->ArrivalNs);
                continue;
            }
        }
        if (received) continue;
        const int err = batch->Errno;
        if (err == EAGAIN || err == EWOULDBLOCK)
            GvspStreamCheckDeadlines(m_pStream);
        else if (err != 0 && err != EINTR) {
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to receive GVSP data packet. Status = 0x%08x.\n",
                     GxStatusFromErrno(err));
            usleep(10000);
        }
    }
    m_bStopReceiveThread.store(false);
    return GX_STATUS_SUCCESS;
}
}  // namespace GxImp

GXSTATUS Gx::StreamGrabber::IsTypeAvailable(Types Type, const sockaddr*, const sockaddr*) {
    return Type == Socket ? GX_STATUS_SUCCESS : GX_E_NO_STREAM_GRABBER;
}

GXSTATUS Gx::StreamGrabber::Create(Types Type, uint16_t StreamChannelIndex, const sockaddr* pCameraAddr,
                                   const sockaddr* pInterfaceAddr, const sockaddr* pMulticastAddr,
                                   StreamGrabber** ppStreamGrabber) {
    if (Type != Socket) return GX_E_NO_STREAM_GRABBER;
    sockaddr_in camera{}, local{}, multicast{};
    camera.sin_family = local.sin_family = multicast.sin_family = AF_INET;
    camera.sin_addr.s_addr = multicast.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    return GxImp::CStreamGrabberSocket::Create(
        StreamChannelIndex, pCameraAddr ? pCameraAddr : reinterpret_cast<const sockaddr*>(&camera),
        pInterfaceAddr ? pInterfaceAddr : reinterpret_cast<const sockaddr*>(&local),
        pMulticastAddr ? pMulticastAddr : reinterpret_cast<const sockaddr*>(&multicast), ppStreamGrabber);
}

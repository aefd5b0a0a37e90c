#include "GvcpListener.h"

#include "ByteOrder.h"
#include "GvcpTypes.h"
#include "GxStatus.h"
#include "GxTrace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>

namespace GxImp {
namespace {
constexpr uint32_t kTrace = GX_TRACE_MESSAGE;
constexpr int cMaxStaleDatagrams = 4096;

// The shared byte-order helpers under this file's names.
uint16_t ReadU16(const uint8_t* p) { return PlatformHelper::LoadBigEndian16(p); }
void WriteU16(uint8_t* p, uint16_t value) { PlatformHelper::StoreBigEndian16(value, p); }

void TraceSender(size_t size, const sockaddr_in& sender) {
    if (!TraceEnabled(kTrace, GX_TRACE_PROGRESS)) return;
    char host[NI_MAXHOST];
    const int rc = getnameinfo(reinterpret_cast<const sockaddr*>(&sender), sizeof sender, host, sizeof host, nullptr, 0,
                               NI_NUMERICHOST);
    if (rc != 0) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "getnameinfo() failed with error %d: %s", rc, gai_strerror(rc));
        std::snprintf(host, sizeof host, "<unknown>");
    }
    GX_TRACE(kTrace, GX_TRACE_PROGRESS, "Received a %d byte datagram from %s", int(size), host);
}
}  // namespace

CGvcpListener::CGvcpListener()
    : m_Pumper(this),
      m_StopObject(nullptr),
      m_MostRecentReqId(0),
      m_HaveMostRecentResponse(false),
      m_MostRecentResponseSize(0),
      m_RequestBuffer{},
      m_ResponseBuffer{},
      m_MostRecentResponseBuffer{} {
    m_Peer.s_addr = htonl(INADDR_NONE);
}

CGvcpListener::~CGvcpListener() {
    Stop();
    Close();
}

GXSTATUS CGvcpListener::Open(const sockaddr* address) {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    return m_Socket.Open(address ? address : reinterpret_cast<const sockaddr*>(&any));
}

GXSTATUS CGvcpListener::Close() { return m_Socket.Close(); }

GXSTATUS CGvcpListener::GetAddress(sockaddr* address) const { return m_Socket.GetAddress(address); }

void CGvcpListener::Connect(in_addr peer) {
    m_Peer = peer;
    m_MostRecentReqId = 0;
    m_HaveMostRecentResponse = false;
    m_MostRecentResponseSize = 0;
}

void CGvcpListener::Disconnect() {
    m_Peer.s_addr = htonl(INADDR_NONE);
    m_HaveMostRecentResponse = false;
}

bool CGvcpListener::IsConnected(in_addr address) const {
    return m_Peer.s_addr != htonl(INADDR_NONE) && address.s_addr == m_Peer.s_addr;
}

GXSTATUS CGvcpListener::Start() {
    if (m_Pumper.IsStarted()) return GX_E_INTERNAL;
    if (!m_Socket.IsOpen()) return GX_E_UNINITIALIZED;
    m_StopObject = CreateWaitObject(0);
    if (!m_StopObject) return GxStatusFromErrno(static_cast<GX_ERRNO_ERROR>(errno ? errno : ENOMEM));
    // Requests that arrived while no pump ran were never answered and belong to an earlier
    // session: the new pump starts on an empty socket (bounded, so a flood cannot hold us).
    size_t stale = 0;
    for (int i = 0; i < cMaxStaleDatagrams; ++i)
        if (GxSocketRecvFrom(m_Socket, m_RequestBuffer, sizeof m_RequestBuffer, 0, &stale, nullptr, nullptr) !=
            GX_STATUS_SUCCESS)
            break;
    const GXSTATUS status = m_Pumper.Create();
    if (status != GX_STATUS_SUCCESS) {
        CloseWaitObject(m_StopObject);
        m_StopObject = nullptr;
    }
    return status;
}

GXSTATUS CGvcpListener::Stop() {
    if (!m_Pumper.IsStarted()) return GX_STATUS_SUCCESS;
    if (SignalWaitObject(m_StopObject) != 0) {
        const GXSTATUS status = GxStatusFromErrno(static_cast<GX_ERRNO_ERROR>(errno));
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to shutdown message listener. Status = 0x%08X.", status);
        return status;
    }
    const GXSTATUS status = m_Pumper.Join();
    if (status != GX_STATUS_SUCCESS) {
        std::printf("Soft assertion failed: message pump join returned 0x%08X\n", status);
        return status;
    }
    CloseWaitObject(m_StopObject);
    m_StopObject = nullptr;
    return GX_STATUS_SUCCESS;
}

GXSTATUS CGvcpListener::Listen() {
    const int socketFd = static_cast<int>(static_cast<SOCKET>(m_Socket));
    for (;;) {
        pollfd fds[2] = {{m_StopObject->m_fd[0], POLLIN, 0}, {socketFd, POLLIN, 0}};
        const int ready = poll(fds, 2, int(cReceiveTimeout_ms));
        if (ready < 0 && errno != EINTR) {
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Message pump poll failed, error %d", errno);
            return GxStatusFromErrno(static_cast<GX_ERRNO_ERROR>(errno));
        }
        if (ready <= 0) continue;
        if (fds[0].revents) {
            GX_TRACE(kTrace, GX_TRACE_PROGRESS, "Shutting down GVCP listener");
            return GX_STATUS_SUCCESS;
        }
        if (!(fds[1].revents & (POLLIN | POLLERR))) continue;
        sockaddr_in sender{};
        socklen_t senderLength = sizeof sender;
        size_t received = 0;
        const GXSTATUS status = GxSocketRecvFrom(m_Socket, m_RequestBuffer, sizeof m_RequestBuffer, 0, &received,
                                                 reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (status != GX_STATUS_SUCCESS || received < GVCP_HEADER_SIZE) continue;
        TraceSender(received, sender);
        ProcessRequest(received, sender);
    }
}

void CGvcpListener::ProcessRequest(size_t size, const sockaddr_in& sender) {
    if (!IsConnected(sender.sin_addr)) {
        GX_TRACE(kTrace, GX_TRACE_WARNING, "Ignoring a datagram from %s: not the device.", inet_ntoa(sender.sin_addr));
        return;
    }
    const uint8_t* request = m_RequestBuffer;
    if (request[0] != GVCP_KEY) return;
    const uint16_t reqId = ReadU16(request + 6);
    if (m_HaveMostRecentResponse && reqId == m_MostRecentReqId) {
        GX_TRACE(kTrace, GX_TRACE_PROGRESS, "Resending response to %s.", inet_ntoa(sender.sin_addr));
        const GXSTATUS status = SendResponse(m_MostRecentResponseBuffer, m_MostRecentResponseSize, sender);
        if (status != GX_STATUS_SUCCESS) GX_TRACE(kTrace, GX_TRACE_FAILURE, "Error resending response 0x%08X", status);
        return;
    }
    // The header's Length never reaches past the bytes that arrived.
    const size_t length = ReadU16(request + 4);
    const size_t usable = length + GVCP_HEADER_SIZE < size ? length + GVCP_HEADER_SIZE : size;
    const uint8_t* response = nullptr;
    size_t responseSize = 0;
    HandleRequest(request, usable, &response, &responseSize);
    if (!response) return;
    const GXSTATUS status = SendResponse(response, responseSize, sender);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Error sending response %#x", status);
        return;
    }
    std::memcpy(m_MostRecentResponseBuffer, response, responseSize);
    m_MostRecentResponseSize = responseSize;
    m_MostRecentReqId = ReadU16(response + 6);
    m_HaveMostRecentResponse = true;
}

const uint8_t* CGvcpListener::AllocResponse(const uint8_t* request, size_t size) {
    if (!(request[1] & GEV_COMMAND_FLAG_ANSWER) || size < GVCP_HEADER_SIZE || size > cMaxDatagramSize) return nullptr;
    std::memset(m_ResponseBuffer, 0, size);
    WriteU16(m_ResponseBuffer + 0, 0);
    WriteU16(m_ResponseBuffer + 2, uint16_t(ReadU16(request + 2) + 1));
    WriteU16(m_ResponseBuffer + 4, uint16_t(size - GVCP_HEADER_SIZE));
    WriteU16(m_ResponseBuffer + 6, ReadU16(request + 6));
    return m_ResponseBuffer;
}

GXSTATUS CGvcpListener::SendResponse(const uint8_t* response, size_t size, const sockaddr_in& destination) {
    GXBUF buffer{const_cast<uint8_t*>(response), size};
    size_t sent = 0;
    const GXSTATUS status = GxSocketSendTo(m_Socket, &buffer, 1, &sent, reinterpret_cast<const sockaddr*>(&destination),
                                           sizeof destination);
    if (status != GX_STATUS_SUCCESS)
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "GxSocketSendTo failed. (Status = 0x%08lx)", (unsigned long)status);
    return status;
}
}  // namespace GxImp

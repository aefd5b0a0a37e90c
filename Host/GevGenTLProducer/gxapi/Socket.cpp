#include "Socket.h"

#include "GxStatus.h"
#include "GxTrace.h"

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace GxImp {
namespace {
GXSTATUS Failure(const char* text) {
    const int error = errno;
    GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_FAILURE, "%s, error %d: %s", text, error, GxDecodeSocketError(error));
    return GxStatusFromSocket(static_cast<GX_SOCKET_ERROR>(error));
}
}  // namespace

CSocket::CSocket() : m_Handle(INVALID_SOCKET), m_SocketAddress{} {}

CSocket::~CSocket() {
    const GXSTATUS status = Close();
    if (status != GX_STATUS_SUCCESS) std::printf("Soft assertion failed: socket close returned 0x%08X\n", status);
}

GXSTATUS CSocket::Open() {
    assert(!IsOpen());
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return Failure("Error opening socket");
    m_Handle = static_cast<SOCKET>(fd);
    return GX_STATUS_SUCCESS;
}

GXSTATUS CSocket::Open(const sockaddr* address) {
    GXSTATUS status = Open();
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_FAILURE, "Failed to open socket. Status = 0x%08X.", status);
        return status;
    }
    status = Bind(address);
    if (status != GX_STATUS_SUCCESS)
        GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_FAILURE, "Failed to bind socket. Status = 0x%08X.", status);
    return status;
}

GXSTATUS CSocket::Close() {
    if (!IsOpen()) return GX_STATUS_SUCCESS;
    if (close(static_cast<int>(m_Handle)) != 0 && errno != EINTR) return Failure("Error closing socket");
    m_Handle = INVALID_SOCKET;
    return GX_STATUS_SUCCESS;
}

GXSTATUS CSocket::UpdateAddress() {
    socklen_t length = sizeof m_SocketAddress;
    if (getsockname(static_cast<int>(m_Handle), &m_SocketAddress, &length) != 0)
        return Failure("Error retrieving socket address");
    return GX_STATUS_SUCCESS;
}

GXSTATUS CSocket::Bind(const sockaddr* address) {
    if (!address) return GX_E_INVALID_PARAMETER;
    if (address->sa_family != AF_INET) return GX_E_IPV4_ONLY;
    if (bind(static_cast<int>(m_Handle), address, sizeof(sockaddr_in)) != 0) return Failure("Error binding socket");
    return UpdateAddress();
}

GXSTATUS CSocket::Bind(uint16_t port) {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(port);
    return Bind(reinterpret_cast<const sockaddr*>(&any));
}

GXSTATUS CSocket::Connect(const sockaddr* address) {
    if (!address) return GX_E_INVALID_PARAMETER;
    if (address->sa_family != AF_INET) return GX_E_IPV4_ONLY;
    if (connect(static_cast<int>(m_Handle), address, sizeof(sockaddr_in)) != 0)
        return Failure("Error connecting socket");
    return UpdateAddress();
}

GXSTATUS CSocket::GetAddress(sockaddr* address) const {
    if (!address) return GX_E_INVALID_PARAMETER;
    std::memcpy(address, &m_SocketAddress, sizeof m_SocketAddress);
    return GX_STATUS_SUCCESS;
}

void CSocket::SetAddress(const sockaddr* address) {
    if (address) std::memcpy(&m_SocketAddress, address, sizeof m_SocketAddress);
}

void CSocket::SetAddress(in_addr address) { reinterpret_cast<sockaddr_in*>(&m_SocketAddress)->sin_addr = address; }

GXSTATUS CSocket::SetOpt(int level, int option, const void* value, size_t length) {
    if (length > static_cast<size_t>(INT_MAX)) {
        GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_FAILURE, "Implementation restriction, buffer too large, size=%zu", length);
        return GX_E_OVERFLOW;
    }
    if (setsockopt(static_cast<int>(m_Handle), level, option, value, static_cast<socklen_t>(length)) != 0)
        return Failure("Error while setting socket option");
    return GX_STATUS_SUCCESS;
}

GXSTATUS CSocket::GetOpt(int level, int option, void* value, socklen_t* length) {
    if (getsockopt(static_cast<int>(m_Handle), level, option, value, length) != 0)
        return Failure("Error while getting socket option");
    return GX_STATUS_SUCCESS;
}

GXSTATUS CSocket::Recv(void* buffer, size_t size, uint32_t Timeout_ms, size_t* pBytes) {
    GXBUF one{buffer, size};
    size_t bytes = 0;
    const GXSTATUS status = GxSocketRecv(m_Handle, &one, 1, Timeout_ms, &bytes);
    if (status == GX_STATUS_SUCCESS && pBytes) *pBytes = bytes;
    return status;
}

GXSTATUS CSocket::RecvFrom(void* buffer, size_t size, uint32_t Timeout_ms, size_t* pBytes, sockaddr* from,
                           socklen_t* fromLength) {
    return GxSocketRecvFrom(m_Handle, buffer, size, Timeout_ms, pBytes, from, fromLength);
}

GXSTATUS CSocket::Send(const void* buffer, size_t size, size_t* pBytes) {
    GXBUF one{const_cast<void*>(buffer), size};
    return GxSocketSend(m_Handle, &one, 1, pBytes);
}

GXSTATUS CSocket::SendTo(const void* buffer, size_t size, const sockaddr* to, socklen_t toLength, size_t* pBytes) {
    GXBUF one{const_cast<void*>(buffer), size};
    return GxSocketSendTo(m_Handle, &one, 1, pBytes, to, toLength);
}
}  // namespace GxImp

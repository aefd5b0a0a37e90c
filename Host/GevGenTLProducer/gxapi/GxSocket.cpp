#include "GxSocket.h"

#include "GxStatus.h"
#include "GxTrace.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

namespace {
constexpr int kTrace = GX_TRACE_PLATFORM;

GXSTATUS SocketFailure(const char* what) {
    const int error = errno;
    GX_TRACE(kTrace, GX_TRACE_FAILURE, "%s %d: %s", what, error, GxDecodeSocketError(error));
    return GxStatusFromSocket(static_cast<GX_SOCKET_ERROR>(error));
}

// Waits until the socket is readable. deadline is monotonic ms (ignored for
// an infinite wait). 0: readable; GX_E_TIMEOUT; or a socket status.
GXSTATUS WaitReadable(int fd, bool infinite, uint64_t deadline) {
    for (;;) {
        int wait = -1;
        if (!infinite) {
            const uint64_t now = GxImp::MonotonicMs();
            if (now >= deadline) {
                GX_TRACE(kTrace, GX_TRACE_PROGRESS, "GxSocketRecv: timeout occured");
                return GX_E_TIMEOUT;
            }
            const uint64_t left = deadline - now;
            wait = left > INT_MAX ? INT_MAX : static_cast<int>(left);
        }
        pollfd pfd{fd, POLLIN, 0};
        const int rc = poll(&pfd, 1, wait);
        if (rc > 0) return GX_STATUS_SUCCESS;
        if (rc == 0) {
            if (infinite) continue;
            GX_TRACE(kTrace, GX_TRACE_PROGRESS, "GxSocketRecv: timeout occured");
            return GX_E_TIMEOUT;
        }
        if (errno != EINTR) return SocketFailure("Socket select failed");
    }
}

// Receives one datagram without blocking, waiting for readiness with poll in
// between, until the time-out.
template <typename Receive>
GXSTATUS ReceiveWithTimeout(int fd, uint32_t timeoutMs, const char* failureText, Receive receive) {
    const bool infinite = timeoutMs == GX_INFINITE;
    const uint64_t deadline = GxImp::MonotonicMs() + (infinite ? 0 : timeoutMs);
    for (;;) {
        const ssize_t n = receive();
        if (n >= 0) return GX_STATUS_SUCCESS;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return SocketFailure(failureText);
        if (timeoutMs == 0) {
            GX_TRACE(kTrace, GX_TRACE_PROGRESS, "GxSocketRecv: no packet available");
            return GX_E_TIMEOUT;
        }
        const GXSTATUS status = WaitReadable(fd, infinite, deadline);
        if (status != GX_STATUS_SUCCESS) return status;
    }
}

GXSTATUS CheckIPv4(const sockaddr* address) {
    if (address && address->sa_family != AF_INET) return GX_E_IPV4_ONLY;
    return GX_STATUS_SUCCESS;
}
}  // namespace

GXSTATUS GxSocketCreate(const sockaddr* address, SOCKET* pSocket) {
    if (!pSocket) return GX_E_INVALID_PARAMETER;
    *pSocket = INVALID_SOCKET;
    GXSTATUS status = CheckIPv4(address);
    if (status != GX_STATUS_SUCCESS) return status;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return SocketFailure("Error opening socket, error");
    if (address && bind(fd, address, sizeof(sockaddr_in)) != 0) {
        status = SocketFailure("Error binding socket, error");
        close(fd);
        return status;
    }
    *pSocket = static_cast<SOCKET>(fd);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GxSocketDestroy(SOCKET socket) {
    if (socket == INVALID_SOCKET) return GX_E_INVALID_PARAMETER;
    if (close(static_cast<int>(socket)) != 0) {
        const int error = errno;
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Error while closing socket %d", static_cast<int>(socket));
        return GxStatusFromSocket(static_cast<GX_SOCKET_ERROR>(error));
    }
    return GX_STATUS_SUCCESS;
}

GXSTATUS GxSocketRecv(SOCKET socket, GXBUF* buffers, size_t count, uint32_t Timeout_ms, size_t* pBytes) {
    if (socket == INVALID_SOCKET || (!buffers && count) || !pBytes) return GX_E_INVALID_PARAMETER;
    const int fd = static_cast<int>(socket);
    ssize_t received = 0;
    const GXSTATUS status = ReceiveWithTimeout(fd, Timeout_ms, "Socket recvmsg failed", [&] {
        msghdr msg{};
        msg.msg_iov = buffers;
        msg.msg_iovlen = count;
        received = recvmsg(fd, &msg, MSG_DONTWAIT);
        return received;
    });
    if (status == GX_STATUS_SUCCESS) *pBytes = static_cast<size_t>(received);
    return status;
}

GXSTATUS GxSocketRecvFrom(SOCKET socket, void* buffer, size_t size, uint32_t Timeout_ms, size_t* pBytes, sockaddr* from,
                          socklen_t* fromLength) {
    if (socket == INVALID_SOCKET || (!buffer && size) || !pBytes || (from && !fromLength))
        return GX_E_INVALID_PARAMETER;
    const int fd = static_cast<int>(socket);
    ssize_t received = 0;
    const socklen_t initialLength = fromLength ? *fromLength : 0;
    const GXSTATUS status = ReceiveWithTimeout(fd, Timeout_ms, "Socket recvfrom failed", [&] {
        if (fromLength) *fromLength = initialLength;
        received = recvfrom(fd, buffer, size, MSG_DONTWAIT, from, fromLength);
        return received;
    });
    if (status == GX_STATUS_SUCCESS) *pBytes = static_cast<size_t>(received);
    return status;
}

namespace {
GXSTATUS SendMessage(SOCKET socket, const GXBUF* buffers, size_t count, size_t* pBytes, const sockaddr* to,
                     socklen_t toLength) {
    if (socket == INVALID_SOCKET || (!buffers && count)) return GX_E_INVALID_PARAMETER;
    GXSTATUS status = CheckIPv4(to);
    if (status != GX_STATUS_SUCCESS) return status;
    msghdr msg{};
    msg.msg_name = const_cast<sockaddr*>(to);
    msg.msg_namelen = to ? toLength : 0;
    msg.msg_iov = const_cast<GXBUF*>(buffers);
    msg.msg_iovlen = count;
    for (;;) {
        const ssize_t sent = sendmsg(static_cast<int>(socket), &msg, MSG_NOSIGNAL);
        if (sent >= 0) {
            if (pBytes) *pBytes = static_cast<size_t>(sent);
            return GX_STATUS_SUCCESS;
        }
        if (errno != EINTR) return SocketFailure("Socket sendmsg failed");
    }
}
}  // namespace

GXSTATUS GxSocketSend(SOCKET socket, const GXBUF* buffers, size_t count, size_t* pBytes) {
    return SendMessage(socket, buffers, count, pBytes, nullptr, 0);
}

GXSTATUS GxSocketSendTo(SOCKET socket, const GXBUF* buffers, size_t count, size_t* pBytes, const sockaddr* to,
                        socklen_t toLength) {
    if (!to) return GX_E_INVALID_PARAMETER;
    return SendMessage(socket, buffers, count, pBytes, to, toLength);
}

GXSTATUS GxSocketEnumInterfaces(GxSocketInterfaceCallback callback, void* context) {
    if (!callback) return GX_E_INVALID_PARAMETER;
    SOCKET probe = INVALID_SOCKET;
    GXSTATUS status = GxSocketCreate(nullptr, &probe);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to create socket. Status = 0x%08x", status);
        return status;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) list = nullptr;  // an unreadable list counts as empty
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask) continue;
        const sockaddr* other = entry->ifa_broadaddr;  // union with the point-to-point address
        bool hasOther = other && other->sa_family == AF_INET;
        if (!hasOther && (entry->ifa_flags & IFF_POINTOPOINT)) continue;
        // An address added without a broadcast address still takes part: the C library
        // then reports none or the address itself, and the directed broadcast follows
        // from address and mask.
        if (hasOther && !(entry->ifa_flags & IFF_POINTOPOINT) &&
            reinterpret_cast<const sockaddr_in*>(other)->sin_addr.s_addr ==
                reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr)
            hasOther = false;
        GX_SOCKET_INTERFACE_INFO info{};
        info.Flags = static_cast<int32_t>(entry->ifa_flags);
        std::memcpy(&info.InterfaceAddrIn, entry->ifa_addr, sizeof(sockaddr_in));
        info.SubnetMask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr;
        if (hasOther)
            std::memcpy(&info.BroadcastAddrIn, other, sizeof(sockaddr_in));
        else {
            info.BroadcastAddrIn.sin_family = AF_INET;
            info.BroadcastAddrIn.sin_addr.s_addr = info.InterfaceAddrIn.sin_addr.s_addr | ~info.SubnetMask.s_addr;
        }
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &info.InterfaceAddrIn.sin_addr, text, sizeof text);
        GX_TRACE(kTrace, GX_TRACE_PROGRESS, "Local IP address %s found", text);
        status = callback(context, &info);
        if (status != GX_STATUS_SUCCESS) {
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Callback on IP address enumeration failed. Status 0x%08X.", status);
            break;
        }
    }
    if (list) freeifaddrs(list);
    GxSocketDestroy(probe);
    return status;
}

GXSTATUS GxSocketSetRecvBufferSize(SOCKET socket, int size, int* pObtained) {
    if (socket == INVALID_SOCKET || size <= 0) return GX_E_INVALID_PARAMETER;
    const int fd = static_cast<int>(socket);
    GXSTATUS status = GX_STATUS_SUCCESS;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0)
        status = SocketFailure("Error while setting socket option SO_RCVBUF, error");
    int obtained = 0;
    socklen_t length = sizeof obtained;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &obtained, &length);
    // The kernel reports twice the size asked for; less means rmem_max capped it.
    if (obtained / 2 < size) {
        if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) == 0) {
            status = GX_STATUS_SUCCESS;
            length = sizeof obtained;
            getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &obtained, &length);
        }
    }
    GX_TRACE(kTrace, GX_TRACE_PROGRESS, "Socket %d receive buffer: asked %d, obtained %d", fd, size, obtained / 2);
    if (pObtained) *pObtained = obtained / 2;
    return status;
}

GXSTATUS TraceSockAddr(const sockaddr* address, socklen_t length) {
    char host[1025];
    char service[32];
    const int rc =
        getnameinfo(address, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
    if (rc != 0) {
        const int error = rc == EAI_SYSTEM ? errno : EINVAL;
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to get name info error %d: %s", rc, gai_strerror(rc));
        return GxStatusFromSocket(static_cast<GX_SOCKET_ERROR>(error));
    }
    GX_TRACE(kTrace, GX_TRACE_PROGRESS, "from %s:%s", host, service);
    return GX_STATUS_SUCCESS;
}

GXSTATUS MapSockAddr2Gvcp(const sockaddr* address, GEV_IP_ADDRESS* pGvcpAddress) {
    if (!address || !pGvcpAddress) return GX_E_INVALID_PARAMETER;
    if (address->sa_family != AF_INET) {
        GX_TRACE(GX_TRACE_DISCOVERY, GX_TRACE_FAILURE, "Invalid network address family %hu.",
                 static_cast<unsigned short>(address->sa_family));
        return GX_E_IPV4_ONLY;
    }
    std::memset(pGvcpAddress, 0, sizeof *pGvcpAddress);
    pGvcpAddress->Address = reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
    return GX_STATUS_SUCCESS;
}

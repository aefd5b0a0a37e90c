#pragma once
// UDP sockets over POSIX with millisecond receive time-outs. IPv4 only.

#include "GvcpTypes.h"
#include "GxTypes.h"
#include "MonotonicClock.h"

#include <cstddef>
#include <cstdint>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

typedef uint32_t SOCKET;
constexpr SOCKET INVALID_SOCKET = 0xFFFFFFFFu;
typedef iovec GXBUF;
constexpr uint32_t GX_INFINITE = 0xFFFFFFFFu;

struct GX_SOCKET_INTERFACE_INFO {
    int32_t Flags;  // interface flags as the system reports them (IFF_...)
    sockaddr_in InterfaceAddrIn;
    in_addr SubnetMask;
    sockaddr_in BroadcastAddrIn;
};

typedef GXSTATUS (*GxSocketInterfaceCallback)(void* context, const GX_SOCKET_INTERFACE_INFO* info);

// NULL address: an unbound UDP socket; otherwise a UDP socket bound to it.
GXSTATUS GxSocketCreate(const sockaddr* address, SOCKET* pSocket);
GXSTATUS GxSocketDestroy(SOCKET socket);

// One datagram with a time-out (GX_INFINITE waits forever, 0 does not wait).
// Readiness is awaited with poll and the datagram taken without blocking, so
// a datagram that vanishes meanwhile never blocks the caller; interrupted
// waits continue with the time left on the monotonic clock.
GXSTATUS GxSocketRecv(SOCKET socket, GXBUF* buffers, size_t count, uint32_t Timeout_ms, size_t* pBytes);
GXSTATUS GxSocketRecvFrom(SOCKET socket, void* buffer, size_t size, uint32_t Timeout_ms, size_t* pBytes, sockaddr* from,
                          socklen_t* fromLength);
GXSTATUS GxSocketSend(SOCKET socket, const GXBUF* buffers, size_t count, size_t* pBytes);
GXSTATUS GxSocketSendTo(SOCKET socket, const GXBUF* buffers, size_t count, size_t* pBytes, const sockaddr* to,
                        socklen_t toLength);

// Calls back once per local entry with an IPv4 address, a netmask and a
// broadcast or point-to-point address; a non-zero result stops the walk.
GXSTATUS GxSocketEnumInterfaces(GxSocketInterfaceCallback callback, void* context);

// Asks for a receive buffer of the given size (SO_RCVBUF, then SO_RCVBUFFORCE
// when permitted) and reports the size the kernel granted.
GXSTATUS GxSocketSetRecvBufferSize(SOCKET socket, int size, int* pObtained);

GXSTATUS TraceSockAddr(const sockaddr* address, socklen_t length);
GXSTATUS MapSockAddr2Gvcp(const sockaddr* address, GEV_IP_ADDRESS* pGvcpAddress);

namespace GxImp {
inline bool IsUnix() { return true; }
inline bool IsWindowsXP() { return false; }
// Milliseconds of the monotonic clock.
using PlatformHelper::MonotonicMs;
}  // namespace GxImp

#pragma once
// One UDP socket handle with its last known local address.

#include "GxSocket.h"

namespace GxImp {
class CSocket {
public:
    CSocket();
    ~CSocket();
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    GXSTATUS Open();
    // Opens and binds; a failure after the socket exists leaves it open.
    GXSTATUS Open(const sockaddr* address);
    GXSTATUS Close();
    bool IsOpen() const { return m_Handle != INVALID_SOCKET; }
    operator SOCKET() const { return m_Handle; }

    GXSTATUS Bind(const sockaddr* address);
    GXSTATUS Bind(uint16_t port);  // 0.0.0.0 and the port, host order
    GXSTATUS Connect(const sockaddr* address);
    GXSTATUS GetAddress(sockaddr* address) const;
    void SetAddress(const sockaddr* address);
    void SetAddress(in_addr address);

    GXSTATUS SetOpt(int level, int option, const void* value, size_t length);
    GXSTATUS GetOpt(int level, int option, void* value, socklen_t* length);

    GXSTATUS Recv(void* buffer, size_t size, uint32_t Timeout_ms, size_t* pBytes);
    GXSTATUS RecvFrom(void* buffer, size_t size, uint32_t Timeout_ms, size_t* pBytes, sockaddr* from,
                      socklen_t* fromLength);
    GXSTATUS Send(const void* buffer, size_t size, size_t* pBytes);
    GXSTATUS SendTo(const void* buffer, size_t size, const sockaddr* to, socklen_t toLength, size_t* pBytes);

private:
    GXSTATUS UpdateAddress();

    SOCKET m_Handle;
    sockaddr m_SocketAddress;
};
}  // namespace GxImp

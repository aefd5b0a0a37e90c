#pragma once
// Poll loop over the sockets of a discovery: serves every ready socket and
// ends after a quiet period without a valid answer, or at the hard cap.

#include "GxSocket.h"
#include "Socket.h"

#include <cstdint>

namespace GxImp {
class CCollector {
public:
    virtual ~CCollector() = default;

    // Only answers that OnReady reports as valid restart the quiet period of
    // Timeout_ms; HardCap_ms bounds the whole collection.
    GXSTATUS Collect(CSocket* pSockets, const GX_SOCKET_INTERFACE_INFO* pInfos, uint32_t Count, uint32_t Timeout_ms,
                     uint32_t HardCap_ms);

    virtual GXSTATUS OnReady(CSocket& socket, const GX_SOCKET_INTERFACE_INFO& info, bool* pValidAnswer) = 0;
    virtual GXSTATUS OnTimeout();
    void StopCollecting() { m_Break = true; }

protected:
    bool m_Break = false;
};
}  // namespace GxImp

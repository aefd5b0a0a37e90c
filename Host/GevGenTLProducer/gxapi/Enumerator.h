#pragma once
// GigE Vision device discovery with the GVCP DISCOVERY command.

#include "GvcpTypes.h"
#include "GxTypes.h"

#include <cstdint>

#include <sys/socket.h>

namespace Gx {
class Enumerator {
public:
    enum Flags : uint32_t {
        FlagDefault = 0,
        FlagBroadcastAcknowledge = 1,  // devices may answer by broadcast
    };

    class Callee {
    public:
        // Called on the discovering thread, one answer at a time.
        virtual GXSTATUS EnumCallback(const sockaddr* pSource, const GEV_DISCOVERY_INFO* pInfo,
                                      const sockaddr* pInterfaceAddress) = 0;

    protected:
        ~Callee() = default;
    };

    // Each valid answer restarts the wait for Timeout_ms; the whole collection
    // never lasts longer than kHardCapFactor * Timeout_ms, so a stream of
    // answers cannot hold the caller.
    static constexpr uint32_t kHardCapFactor = 4;

    // Broadcasts on every up, broadcast-capable, non-loopback IPv4 interface,
    // or sends to pDestination only (port 0 meaning 3956). Returns 0 when the
    // request went out, whatever answered.
    static GXSTATUS Discover(Callee* pCallee, uint32_t Timeout_ms, uint32_t Flags, const sockaddr* pDestination);
};
}  // namespace Gx

#include "Enumerator.h"

#include "BroadcastSocketCollection.h"
#include "EnumCollector.h"
#include "GxStatus.h"
#include "GxTrace.h"

#include <memory>
#include <new>

namespace Gx {
GXSTATUS Enumerator::Discover(Callee* pCallee, uint32_t Timeout_ms, uint32_t Flags, const sockaddr* pDestination) {
    if (pDestination && pDestination->sa_family != AF_INET) {
        GX_TRACE(GX_TRACE_DISCOVERY, GX_TRACE_FAILURE, "Only IPv4 addressing supported. Found %hu.",
                 static_cast<unsigned short>(pDestination->sa_family));
        return GX_E_IPV4_ONLY;
    }
    const bool broadcastAck = (Flags & FlagBroadcastAcknowledge) != 0;
    std::unique_ptr<GxImp::CBroadcastSocketCollection> sockets(new (std::nothrow) GxImp::CBroadcastSocketCollection);
    if (!sockets) return GX_E_NO_RESOURCES;
    GXSTATUS status = sockets->Build(broadcastAck, reinterpret_cast<const sockaddr_in*>(pDestination));
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(GX_TRACE_DISCOVERY, GX_TRACE_FAILURE, "Failed create socket collection");
        return status;
    }

    const uint8_t request[GVCP_HEADER_SIZE] = {
        GVCP_KEY,
        static_cast<uint8_t>(GEV_COMMAND_FLAG_ANSWER | (broadcastAck ? GEV_DISCOVERY_COMMAND_FLAG_BROADCAST_ACK : 0)),
        0x00,
        GEV_DISCOVERY_CMD,
        0x00,
        0x00,
        0xFF,
        0xFF};
    status = pDestination ? sockets->SendUnicast(request, sizeof request)
                          : sockets->SendBroadcast(request, sizeof request, broadcastAck);
    if (status == GX_STATUS_SUCCESS) {
        GxImp::CEnumCollector collector(pCallee, pDestination != nullptr || broadcastAck);
        const uint64_t cap = static_cast<uint64_t>(Timeout_ms) * kHardCapFactor;
        const GXSTATUS collected = collector.Collect(sockets->Sockets(), sockets->Infos(), sockets->Count(), Timeout_ms,
                                                     cap > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(cap));
        if (collected != GX_STATUS_SUCCESS && collected != GX_E_TIMEOUT && collected != GX_STATUS_FALSE)
            GX_TRACE(GX_TRACE_DISCOVERY, GX_TRACE_FAILURE,
                     "Failed to collect device discovery responses. Status=0x%08x.", collected);
    }
    sockets.reset();
    GX_TRACE(GX_TRACE_DISCOVERY, GX_TRACE_DETAIL, "Discovery,Status 0x%x", status);
    return status;
}
}  // namespace Gx

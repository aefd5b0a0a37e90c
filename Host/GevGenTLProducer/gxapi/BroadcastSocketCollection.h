#pragma once
// The sockets of one discovery: one per eligible interface, all bound to one
// shared port, plus optional pseudo entries for a dedicated broadcast
// receiver (always entry 0) and a unicast socket (last).

#include "GxSocket.h"
#include "Socket.h"

#include <cstdint>
#include <functional>

namespace GxImp {
struct ENUM_ADAPTERS {
    uint32_t Count;
    GX_SOCKET_INTERFACE_INFO Infos[1024];
};

class CBroadcastSocketCollection {
public:
    static constexpr uint32_t kMaxEntries = 1024;
    typedef std::function<bool(CSocket&, const GX_SOCKET_INTERFACE_INFO&)> BroadcastFilter;

    CBroadcastSocketCollection();
    CBroadcastSocketCollection(const CBroadcastSocketCollection&) = delete;
    CBroadcastSocketCollection& operator=(const CBroadcastSocketCollection&) = delete;

    // pUnicastDestination: adds the unicast socket aimed at it (port 0: 3956).
    GXSTATUS Build(bool DedicatedBroadcastReceiver, const sockaddr_in* pUnicastDestination);

    // To each interface's subnet broadcast address (or 255.255.255.255 when
    // Limited), port 3956. 0 when one send succeeded, GX_STATUS_FALSE when
    // none did, 0 when there is no interface at all.
    GXSTATUS SendBroadcast(const void* pRequest, size_t Size, bool Limited);
    // Nothing to send through without a unicast socket: 0.
    GXSTATUS SendUnicast(const void* pRequest, size_t Size);

    uint32_t Count() const { return m_Adapters.Count; }
    CSocket* Sockets() { return m_Sockets; }
    const GX_SOCKET_INTERFACE_INFO* Infos() const { return m_Adapters.Infos; }

    BroadcastFilter m_PreFilter;
    BroadcastFilter m_PostOperation;

private:
    static GXSTATUS AddInterface(void* context, const GX_SOCKET_INTERFACE_INFO* pInfo);
    void AddEntry(const GX_SOCKET_INTERFACE_INFO& info);
    GXSTATUS PrepareSockets();

    ENUM_ADAPTERS m_Adapters;
    CSocket m_Sockets[kMaxEntries];
    CSocket* m_pUnicastSocket;
    sockaddr_in m_UnicastDestination;
    bool m_IsBroadcastAdapterInitialized;
};
}  // namespace GxImp

#include "BroadcastSocketCollection.h"

#include "GxLibrary.h"
#include "GxStatus.h"
#include "GxTrace.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <net/if.h>

namespace GxImp {
namespace {
constexpr uint32_t kTrace = GX_TRACE_DISCOVERY;

GX_SOCKET_INTERFACE_INFO PseudoEntry(in_addr_t address) {
    GX_SOCKET_INTERFACE_INFO info{};
    info.Flags = IFF_UP | IFF_BROADCAST;
    info.InterfaceAddrIn.sin_family = AF_INET;
    info.InterfaceAddrIn.sin_addr.s_addr = address;
    info.SubnetMask.s_addr = address;
    info.BroadcastAddrIn.sin_family = AF_INET;
    info.BroadcastAddrIn.sin_addr.s_addr = address;
    return info;
}

std::string AddressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}
}  // namespace

CBroadcastSocketCollection::CBroadcastSocketCollection()
    : m_Adapters{}, m_pUnicastSocket(nullptr), m_UnicastDestination{}, m_IsBroadcastAdapterInitialized(false) {}

void CBroadcastSocketCollection::AddEntry(const GX_SOCKET_INTERFACE_INFO& info) {
    m_Adapters.Infos[m_Adapters.Count++] = info;
}

GXSTATUS CBroadcastSocketCollection::AddInterface(void* context, const GX_SOCKET_INTERFACE_INFO* pInfo) {
    auto* self = static_cast<CBroadcastSocketCollection*>(context);
    const int32_t flags = pInfo->Flags;
    if (!(flags & IFF_UP) || !(flags & IFF_BROADCAST) || (flags & IFF_LOOPBACK)) return GX_STATUS_SUCCESS;
    if (self->m_Adapters.Count >= kMaxEntries) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Too many network adapters.");
        return GX_STATUS_SUCCESS;
    }
    self->AddEntry(*pInfo);
    return GX_STATUS_SUCCESS;
}

GXSTATUS CBroadcastSocketCollection::Build(bool DedicatedBroadcastReceiver, const sockaddr_in* pUnicastDestination) {
    if (DedicatedBroadcastReceiver) {
        AddEntry(PseudoEntry(htonl(INADDR_BROADCAST)));
        m_IsBroadcastAdapterInitialized = true;
    }
    GXSTATUS status = GxSocketEnumInterfaces(&CBroadcastSocketCollection::AddInterface, this);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to create broadcast sockets");
        return status;
    }
    int unicastIndex = -1;
    if (pUnicastDestination && m_Adapters.Count < kMaxEntries - 1) {
        unicastIndex = static_cast<int>(m_Adapters.Count);
        AddEntry(PseudoEntry(htonl(INADDR_ANY)));
        m_UnicastDestination = *pUnicastDestination;
        if (m_UnicastDestination.sin_port == 0) m_UnicastDestination.sin_port = htons(GVCP_PORT);
    }
    status = PrepareSockets();
    if (unicastIndex >= 0 && m_Sockets[unicastIndex].IsOpen()) m_pUnicastSocket = &m_Sockets[unicastIndex];
    return status;
}

GXSTATUS CBroadcastSocketCollection::PrepareSockets() {
    uint16_t sharedPort = 0;  // network order; 0 until the first bind
    bool prepared = false;
    GXSTATUS lastFailure = GX_STATUS_SUCCESS;
    const int one = 1;
    for (uint32_t i = 0; i < m_Adapters.Count; ++i) {
        CSocket& socket = m_Sockets[i];
        const GX_SOCKET_INTERFACE_INFO& info = m_Adapters.Infos[i];
        GXSTATUS status = socket.Open();
        if (status != GX_STATUS_SUCCESS) {
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to open socket %u. Status = 0x%08X.", i, status);
            lastFailure = status;
            continue;
        }
        status = socket.SetOpt(SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        if (status != GX_STATUS_SUCCESS) {
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to enable broadcast on socket %u. Status = 0x%08X.", i, status);
            socket.Close();
            lastFailure = status;
            continue;
        }
        // SO_REUSEADDR lets every entry share one port; no SO_REUSEPORT, so a
        // concurrent discovery can never take over our answers. The first
        // socket binds before it allows reuse, so the kernel hands it a port
        // nobody else holds.
        const bool first = sharedPort == 0;
        if (!first) {
            status = socket.SetOpt(SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            if (status != GX_STATUS_SUCCESS) {
                GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to set SO_REUSEADDR on socket %u. Status = 0x%08X.", i,
                         status);
                socket.Close();
                lastFailure = status;
                continue;
            }
        }
        int obtained = 0;
        const int wanted = BroadcastSocketRecvBufSize();
        status = GxSocketSetRecvBufferSize(socket, wanted, &obtained);
        if (status != GX_STATUS_SUCCESS)
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to set SO_RCVBUF on socket %u. Value = %d, Status = 0x%08X.", i,
                     wanted, status);

        sockaddr_in address = info.InterfaceAddrIn;
        address.sin_family = AF_INET;
        address.sin_port = sharedPort;
        status = socket.Bind(reinterpret_cast<const sockaddr*>(&address));
        if (status != GX_STATUS_SUCCESS) {
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to bind address %s to socket %u. Status = 0x%08X.",
                     AddressText(address).c_str(), i, status);
            socket.Close();
            lastFailure = status;
            continue;
        }
        if (first) {
            sockaddr_in bound{};
            socket.GetAddress(reinterpret_cast<sockaddr*>(&bound));
            status = socket.SetOpt(SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            if (bound.sin_port == 0 || status != GX_STATUS_SUCCESS) {
                GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to get port for address %s to socket %u. Status = 0x%08X.",
                         AddressText(address).c_str(), i, status);
                socket.Close();
                lastFailure = status != GX_STATUS_SUCCESS ? status : GX_E_INTERNAL;
                continue;
            }
            sharedPort = bound.sin_port;
        }
        prepared = true;
    }
    return prepared ? GX_STATUS_SUCCESS : lastFailure;
}

GXSTATUS CBroadcastSocketCollection::SendBroadcast(const void* pRequest, size_t Size, bool Limited) {
    const uint32_t first = m_IsBroadcastAdapterInitialized ? 1 : 0;
    const uint32_t end = m_Adapters.Count - (m_pUnicastSocket ? 1 : 0);
    if (first >= end) {
        GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_DETAIL, "No broadcast sockets found, not sending request");
        return GX_STATUS_SUCCESS;
    }
    GXSTATUS result = GX_STATUS_FALSE;
    for (uint32_t i = first; i < end; ++i) {
        CSocket& socket = m_Sockets[i];
        const GX_SOCKET_INTERFACE_INFO& info = m_Adapters.Infos[i];
        if (m_PreFilter && !m_PreFilter(socket, info)) continue;
        sockaddr_in destination{};
        destination.sin_family = AF_INET;
        destination.sin_port = htons(GVCP_PORT);
        destination.sin_addr.s_addr =
            Limited ? htonl(INADDR_BROADCAST) : (info.InterfaceAddrIn.sin_addr.s_addr | ~info.SubnetMask.s_addr);
        GXSTATUS status = GX_E_INVALID_PARAMETER;
        if (socket.IsOpen())
            status = socket.SendTo(pRequest, Size, reinterpret_cast<const sockaddr*>(&destination), sizeof destination,
                                   nullptr);
        if (status == GX_STATUS_SUCCESS)
            result = GX_STATUS_SUCCESS;
        else
            GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_WARNING, "Error sending broadcast, Status 0x%08x.", status);
        if (m_PostOperation && !m_PostOperation(socket, info)) break;
    }
    return result;
}

GXSTATUS CBroadcastSocketCollection::SendUnicast(const void* pRequest, size_t Size) {
    if (!m_pUnicastSocket) return GX_STATUS_SUCCESS;
    return m_pUnicastSocket->SendTo(pRequest, Size, reinterpret_cast<const sockaddr*>(&m_UnicastDestination),
                                    sizeof m_UnicastDestination, nullptr);
}
}  // namespace GxImp

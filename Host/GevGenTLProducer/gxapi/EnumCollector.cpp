#include "EnumCollector.h"

#include "GxStatus.h"
#include "GxTrace.h"

#include <cstring>

#include <arpa/inet.h>

namespace GxImp {
namespace {
constexpr uint32_t kTrace = GX_TRACE_DISCOVERY;
constexpr size_t kConvertedBytes = offsetof(GEV_DISCOVERY_INFO, Description);
}  // namespace

bool CEnumCollector::DecodeAnswer(const uint8_t* pData, size_t Size, GEV_DISCOVERY_INFO* pInfo) {
    if (Size < GEV_DISCOVERY_ACK_SIZE) {
        GX_TRACE(kTrace, GX_TRACE_PROGRESS, "Invalid discover response size received %zu", Size);
        return false;
    }
    const uint16_t code = static_cast<uint16_t>((pData[2] << 8) | pData[3]);
    if (code != GEV_DISCOVERY_ACK) {
        GX_TRACE(kTrace, GX_TRACE_PROGRESS, "Unexpected response during device discovering %#x", code);
        return false;
    }
    const uint8_t* record = pData + GVCP_HEADER_SIZE;
    auto* out = reinterpret_cast<uint8_t*>(pInfo);
    for (size_t offset = 0; offset < kConvertedBytes; offset += 4) {
        uint32_t word;
        std::memcpy(&word, record + offset, 4);
        word = ntohl(word);
        std::memcpy(out + offset, &word, 4);
    }
    std::memcpy(out + kConvertedBytes, record + kConvertedBytes, sizeof(GEV_DISCOVERY_INFO) - kConvertedBytes);
    return true;
}

GXSTATUS CEnumCollector::OnReady(CSocket& socket, const GX_SOCKET_INTERFACE_INFO& info, bool* pValidAnswer) {
    *pValidAnswer = false;
    uint8_t buffer[GEV_DISCOVERY_ACK_SIZE];  // longer answers are cut to this size
    sockaddr_in source{};
    socklen_t sourceLength = sizeof source;
    size_t bytes = 0;
    const GXSTATUS status =
        socket.RecvFrom(buffer, sizeof buffer, 0, &bytes, reinterpret_cast<sockaddr*>(&source), &sourceLength);
    if (status == GX_E_TIMEOUT) return GX_STATUS_SUCCESS;  // the datagram vanished (bad checksum)
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to receive discovery response. Status = 0x%08X.", status);
        return status;
    }
    if (bytes == 0) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "recvfrom() returned zero, aborting");
        return GX_E_INTERNAL;
    }
    if (GxImp::TraceEnabled(kTrace, GX_TRACE_PROGRESS)) {
        char from[INET_ADDRSTRLEN] = "";
        char via[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &source.sin_addr, from, sizeof from);
        inet_ntop(AF_INET, &info.InterfaceAddrIn.sin_addr, via, sizeof via);
        GxTrace(nullptr, nullptr, "indication from %s:%u", from, ntohs(source.sin_port));
        GxTrace(nullptr, nullptr, "\tvia %s", via);
    }
    if (!m_AcceptAnswerFromForeignSubnet &&
        ((source.sin_addr.s_addr ^ info.InterfaceAddrIn.sin_addr.s_addr) & info.SubnetMask.s_addr) != 0) {
        GX_TRACE(kTrace, GX_TRACE_PROGRESS, "\t==>dropped");
        return GX_STATUS_SUCCESS;
    }
    GEV_DISCOVERY_INFO record;
    if (!DecodeAnswer(buffer, bytes, &record)) return GX_STATUS_SUCCESS;
    *pValidAnswer = true;
    if (!m_pCallee) return GX_STATUS_SUCCESS;
    sockaddr_in interfaceAddress = info.InterfaceAddrIn;
    interfaceAddress.sin_port = 0;
    return m_pCallee->EnumCallback(reinterpret_cast<const sockaddr*>(&source), &record,
                                   reinterpret_cast<const sockaddr*>(&interfaceAddress));
}
}  // namespace GxImp

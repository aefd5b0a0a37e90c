#include "DiscoveryAnswers.h"

#include <cstring>
#include <new>

namespace {
sockaddr_in CopyIpv4(const sockaddr* address) {
    sockaddr_in copy{};
    if (address != nullptr && address->sa_family == AF_INET) std::memcpy(&copy, address, sizeof(copy));
    return copy;
}
}  // namespace

GXSTATUS CDiscoveryAnswers::EnumCallback(const sockaddr* pDeviceAddr, const GEV_DISCOVERY_INFO* pDiscoveryInfo,
                                         const sockaddr* pInterfaceAddr) {
    if (pDiscoveryInfo == nullptr || m_answers.size() >= kMaxAnswers) return GX_STATUS_SUCCESS;
    const sockaddr_in device = CopyIpv4(pDeviceAddr);
    const uint64_t mac = (static_cast<uint64_t>(pDiscoveryInfo->DeviceMacAddress.High) << 32) |
                         static_cast<uint64_t>(pDiscoveryInfo->DeviceMacAddress.Low);
    try {
        if (!m_seen.insert(std::make_pair(static_cast<uint32_t>(device.sin_addr.s_addr), mac)).second)
            return GX_STATUS_SUCCESS;
        m_answers.push_back(Answer{device, *pDiscoveryInfo, CopyIpv4(pInterfaceAddr)});
    } catch (const std::bad_alloc&) {
        // Out of memory: this answer is not listed; the transport never sees an exception.
    }
    return GX_STATUS_SUCCESS;
}

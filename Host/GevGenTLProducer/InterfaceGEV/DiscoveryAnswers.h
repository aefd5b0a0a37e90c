// The answers of one discovery, collected without the interface lock and handed to the
// device list afterwards. One answer per device (source address and MAC address) is kept,
// and at most kMaxAnswers in all: a flood of acknowledges on a camera link cannot grow
// the memory of a list update for as long as the update lasts.
#ifndef INTERFACEGEV_DISCOVERYANSWERS_H
#define INTERFACEGEV_DISCOVERYANSWERS_H

#include "gxapi/BroadcastSocketCollection.h"
#include "gxapi/Enumerator.h"

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class CDiscoveryAnswers : public Gx::Enumerator::Callee {
public:
    struct Answer {
        sockaddr_in device;
        GEV_DISCOVERY_INFO info;
        sockaddr_in iface;
    };
    // As many answers as one discovery has sockets.
    static constexpr size_t kMaxAnswers = GxImp::CBroadcastSocketCollection::kMaxEntries;

    // Keeps the first answer of each device; later ones and answers past the bound are
    // dropped. Never fails: discovery goes on.
    GXSTATUS EnumCallback(const sockaddr* pDeviceAddr, const GEV_DISCOVERY_INFO* pDiscoveryInfo,
                          const sockaddr* pInterfaceAddr) override;

    const std::vector<Answer>& Answers() const { return m_answers; }

private:
    std::vector<Answer> m_answers;
    // (IPv4 address in network order, MAC address) of every kept answer.
    std::set<std::pair<uint32_t, uint64_t>> m_seen;
};

#endif

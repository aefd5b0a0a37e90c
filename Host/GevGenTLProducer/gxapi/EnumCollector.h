#pragma once
// Turns DISCOVERY acknowledges into discovery records for the callee.

#include "Collector.h"
#include "Enumerator.h"

namespace GxImp {
class CEnumCollector : public CCollector {
public:
    CEnumCollector(Gx::Enumerator::Callee* pCallee, bool AcceptAnswerFromForeignSubnet)
        : m_pCallee(pCallee), m_AcceptAnswerFromForeignSubnet(AcceptAnswerFromForeignSubnet) {}

    GXSTATUS OnReady(CSocket& socket, const GX_SOCKET_INTERFACE_INFO& info, bool* pValidAnswer) override;

    // Checks an acknowledge and converts its record (first 72 bytes to host
    // order). False for an acknowledge that must be dropped.
    static bool DecodeAnswer(const uint8_t* pData, size_t Size, GEV_DISCOVERY_INFO* pInfo);

private:
    Gx::Enumerator::Callee* m_pCallee;
    bool m_AcceptAnswerFromForeignSubnet;
};
}  // namespace GxImp

#include "SystemTarnoHost.h"

#include "InterfaceTarnoHost.h"

#include <GenTLProducerBase/DefaultPortInfo.h>

namespace ProducerHost {

CSystemTarnoHost::CSystemTarnoHost(EnumerationInfoPtr psSystemInfo)
    : CSystemGEV(psSystemInfo, {"Korvel tarno GenTL Interface Module", "GEV", "tarno"}) {}

void CSystemTarnoHost::SetPortInfo() {
    scoped_lock lock(m_lock);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Big, "Korvel tarno System Module", "TLSystem", "TLPort", "Korvel",
                                            "tarno GenTL Producer", "2.0.0.0", "GEV", "tarno"));
}

boost::shared_ptr<CInterfaceGEV> CSystemTarnoHost::NewInterface(EnumerationInfoPtr info) {
    return boost::shared_ptr<CInterfaceGEV>(new CInterfaceTarnoHost(info, m_hThis));
}

}  // namespace ProducerHost

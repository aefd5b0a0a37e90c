#include "SystemTarnoHost.h"

#include "InterfaceTarnoHost.h"

#include <GenTLProducerBase/DefaultInterfaceInfo.h>
#include <GenTLProducerBase/DefaultPortInfo.h>
#include <GenTLProducerBase/HandleMapper.h>

#include <algorithm>

namespace ProducerHost {

CSystemTarnoHost::CSystemTarnoHost(EnumerationInfoPtr psSystemInfo) : CDefaultSystem(psSystemInfo) {}

CSystemTarnoHost::~CSystemTarnoHost() {
    scoped_lock lock(m_lock);
    DestroyInternal();
}

GC_ERROR CSystemTarnoHost::Initialize() { return CDefaultSystem::Initialize(); }

void CSystemTarnoHost::Destroy() {
    scoped_lock lock(m_lock);
    DestroyInternal();
}

void CSystemTarnoHost::SetPortInfo() {
    scoped_lock lock(m_lock);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Big, "Korvel tarno System Module", "TLSystem", "TLPort", "Korvel",
                                            "tarno GenTL Producer", "2.0.0.0", "GEV", "tarno"));
}

GC_ERROR CSystemTarnoHost::TLUpdateInterfaceList(bool8_t* pbChanged, uint64_t /*iTimeout*/) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    // One interface stands for every adapter; nothing is sent on the network here.
    const bool changed = m_interfaceIndex.Empty();
    if (changed) {
        m_interfaceIndex.PrepareUpdate();
        CDefaultInterfaceInfo info("Korvel tarno GenTL Interface Module", "GEV", "tarno", 0);
        m_interfaceIndex.AddInfo(info);
    }
    if (pbChanged != nullptr) *pbChanged = changed;
    m_selectedInterfaceIndex = std::min(m_selectedInterfaceIndex, m_interfaceIndex.GetMaxIndex());
    m_oRegMap.SetReg(SYSTEM_REG_INTERFACE_SELECTOR, m_selectedInterfaceIndex);
    UpdateEnumerationInfo(m_selectedInterfaceIndex);
    return GC_ERR_SUCCESS;
}

GC_ERROR CSystemTarnoHost::CreateInterface(uint32_t index, IF_HANDLE* phIface) {
    scoped_lock lock(m_lock);
    const EnumerationInfoPtr info = m_interfaceIndex.GetEnumerationInfoPtr(index);  // throws past the list
    boost::shared_ptr<CInterfaceTarnoHost> iface(new CInterfaceTarnoHost(info, m_hThis));
    const GC_ERROR rc = iface->Initialize();
    if (rc != GC_ERR_SUCCESS) return rc;
    const GenTLHandle_t h = HandleMapper::AddInterface(iface);
    iface->SetGenTLModuleHandle(h);
    m_interfaceIndex.AddModule(index, iface);
    *phIface = h;
    return GC_ERR_SUCCESS;
}

}  // namespace ProducerHost

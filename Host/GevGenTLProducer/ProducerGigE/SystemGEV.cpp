#include "SystemGEV.h"

#include "InterfaceGEV.h"

#include <GenTLProducerBase/DefaultInterfaceInfo.h>
#include <GenTLProducerBase/DefaultPortInfo.h>
#include <GenTLProducerBase/HandleMapper.h>

#include <algorithm>

CSystemGEV::CSystemGEV(EnumerationInfoPtr psSystemInfo)
    : CSystemGEV(psSystemInfo, {"Korvel GEV GenTL Interface Module", "GEV", "GigE Vision"}) {}

CSystemGEV::CSystemGEV(EnumerationInfoPtr psSystemInfo, const InterfaceNames_t& interfaceNames)
    : CDefaultSystem(psSystemInfo), m_interfaceNames(interfaceNames) {}

CSystemGEV::~CSystemGEV() {
    scoped_lock lock(m_lock);
    DestroyInternal();
}

GC_ERROR CSystemGEV::Initialize() { return CDefaultSystem::Initialize(); }

void CSystemGEV::Destroy() {
    scoped_lock lock(m_lock);
    DestroyInternal();
}

void CSystemGEV::SetPortInfo() {
    scoped_lock lock(m_lock);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Little, "Korvel GEV GenTL System Module", "TLSystem", "TLPort",
                                            "Korvel", "GEV GenTL Producer", "1.0.0.0", "GEV",
                                            "Korvel GEV GenTL Producer"));
}

GC_ERROR CSystemGEV::TLUpdateInterfaceList(bool8_t* pbChanged, uint64_t /*iTimeout*/) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    // One interface stands for every adapter; nothing is sent on the network here.
    const bool changed = m_interfaceIndex.Empty();
    if (changed) {
        m_interfaceIndex.PrepareUpdate();
        CDefaultInterfaceInfo info(m_interfaceNames.id, m_interfaceNames.tlType, m_interfaceNames.displayName, 0);
        m_interfaceIndex.AddInfo(info);
    }
    if (pbChanged != nullptr) *pbChanged = changed;
    m_selectedInterfaceIndex = std::min(m_selectedInterfaceIndex, m_interfaceIndex.GetMaxIndex());
    m_oRegMap.SetReg(SYSTEM_REG_INTERFACE_SELECTOR, m_selectedInterfaceIndex);
    UpdateEnumerationInfo(m_selectedInterfaceIndex);
    return GC_ERR_SUCCESS;
}

GC_ERROR CSystemGEV::CreateInterface(uint32_t index, IF_HANDLE* phIface) {
    scoped_lock lock(m_lock);
    const EnumerationInfoPtr info = m_interfaceIndex.GetEnumerationInfoPtr(index);  // throws past the list
    const boost::shared_ptr<CInterfaceGEV> iface = NewInterface(info);
    const GC_ERROR rc = iface->Initialize();
    if (rc != GC_ERR_SUCCESS) {
        return rc;
    }
    const GenTLHandle_t h = HandleMapper::AddInterface(iface);
    iface->SetGenTLModuleHandle(h);
    m_interfaceIndex.AddModule(index, iface);
    *phIface = h;
    return GC_ERR_SUCCESS;
}

boost::shared_ptr<CInterfaceGEV> CSystemGEV::NewInterface(EnumerationInfoPtr info) {
    return boost::shared_ptr<CInterfaceGEV>(new CInterfaceGEV(info, m_hThis));
}

#include "InterfaceTarnoHost.h"

#include "DeviceTarnoHost.h"
#include "TarnoFamily.h"

#include <GenTLProducerBase/DefaultPortInfo.h>
#include <GenTLProducerBase/HandleMapper.h>

#include <cstring>
#include <string>

namespace ProducerHost {

namespace {
const char cTransportSuffix[] = "-GEV";
}  // namespace

CInterfaceTarnoHost::CInterfaceTarnoHost(EnumerationInfoPtr psInterfaceInfo, GenTLHandle_t hParent)
    : CInterfaceGEV(psInterfaceInfo, hParent) {}

CInterfaceTarnoHost::~CInterfaceTarnoHost() {
    scoped_lock lock(m_lock);
    DestroyInternal();
}

GC_ERROR CInterfaceTarnoHost::Initialize() { return CInterfaceGEV::Initialize(); }

void CInterfaceTarnoHost::Destroy() {
    scoped_lock lock(m_lock);
    DestroyInternal();
}

GC_ERROR CInterfaceTarnoHost::IFUpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) {
    // The GigE list update; every answer passes through AddDevice below.
    return CInterfaceGEV::IFUpdateDeviceList(pbChanged, iTimeout);
}

void CInterfaceTarnoHost::SetPortInfo() {
    scoped_lock lock(m_lock);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Big, "Korvel tarno GenTL Interface Module", "TLInterface",
                                            "InterfacePort", "Korvel", "tarno GenTL Producer", "2.0.0.0", "GEV",
                                            "tarno"));
}

bool CInterfaceTarnoHost::AcceptFamilyModel(char (&modelName)[32]) {
    if (!CTarnoFamily::IsFamilyModel(modelName)) return false;
    // The field need not be terminated: never read past it.
    const std::string model = GevFieldText(modelName);
    const size_t suffix = model.rfind(cTransportSuffix);
    if (suffix != std::string::npos) modelName[suffix] = '\0';
    return true;
}

void CInterfaceTarnoHost::AddDevice(const sockaddr* pDeviceAddr, const GEV_DISCOVERY_INFO* pDiscoveryInfo,
                                    const sockaddr* pInterfaceAddr) {
    scoped_lock lock(m_lock);
    if (pDiscoveryInfo == nullptr) return;
    GEV_DISCOVERY_INFO answer = *pDiscoveryInfo;
    if (!AcceptFamilyModel(answer.Description.ModelName)) return;
    // The GigE producer leaves family cameras to this producer, and those with "tof" in their
    // model name too; family cameras are listed whatever else their model name says.
    AddListedDevice(pDeviceAddr, &answer, pInterfaceAddr);
}

boost::shared_ptr<CDeviceGEV> CInterfaceTarnoHost::NewDevice(EnumerationInfoPtr info, DEVICE_ACCESS_FLAGS iOpenFlags) {
    return boost::shared_ptr<CDeviceGEV>(new CDeviceTarnoHost(info, m_hThis, iOpenFlags));
}

}  // namespace ProducerHost

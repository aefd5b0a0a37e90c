// The ToF producer's single interface module: GigE Vision discovery on every IPv4
// interface of the host, of which only cameras of the tarno family are kept.
#pragma once

#include "InterfaceGEV.h"

#include "gxapi/GvcpTypes.h"

namespace ProducerHost {

class CInterfaceTarnoHost : public CInterfaceGEV {
public:
    CInterfaceTarnoHost(EnumerationInfoPtr psInterfaceInfo, GenTLHandle_t hParent);
    ~CInterfaceTarnoHost() override;

    GC_ERROR Initialize() override;
    void Destroy() override;
    GC_ERROR IFUpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    void SetPortInfo() override;
    // Keeps family cameras only, with the "-GEV" suffix of their model name cut off.
    void AddDevice(const sockaddr* pDeviceAddr, const GEV_DISCOVERY_INFO* pDiscoveryInfo,
                   const sockaddr* pInterfaceAddr) override;

    // The family filter: false for a model name that does not start with "tarno";
    // otherwise true, with the name cut at its last "-GEV" in place.
    static bool AcceptFamilyModel(char (&modelName)[32]);

protected:
    // Every camera opens as a ToF device: firmware test, host register table, ToF stream.
    boost::shared_ptr<CDeviceGEV> NewDevice(EnumerationInfoPtr info, DEVICE_ACCESS_FLAGS iOpenFlags) override;
};

}  // namespace ProducerHost

// The single interface module of the GigE producer: its device list comes from GVCP
// discovery on every IPv4 interface of the host at once.
#ifndef INTERFACEGEV_INTERFACEGEV_H
#define INTERFACEGEV_INTERFACEGEV_H

#include <GenTLProducerBase/DefaultInterface.h>

#include "gxapi/Enumerator.h"

class CInterfaceGEV : public CDefaultInterface {
public:
    enum RegTable : uint64_t {
        INTERFACE_REG_GEV_DEVICE_MACADDRESS = 0x5A8,
        INTERFACE_REG_GEV_DEVICE_IPADDRESS = 0x5B0,
        INTERFACE_REG_GEV_DEVICE_SUBNETMASK = 0x5B4
    };

    CInterfaceGEV(EnumerationInfoPtr psInterfaceInfo, GenTLHandle_t hParent);
    ~CInterfaceGEV() override;

    GC_ERROR Initialize() override;
    void Destroy() override;
    GC_ERROR IFUpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    void SetPortInfo() override;
    GC_ERROR CreateDevice(uint32_t index, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice) override;
    // Handles one discovery answer.
    virtual void AddDevice(const sockaddr* pDeviceAddr, const GEV_DISCOVERY_INFO* pDiscoveryInfo,
                           const sockaddr* pInterfaceAddr);
    void DestroyInternal();

    // True when cameras whose model name contains "tof" are listed; decided once per process.
    static bool ToFDevicesEnabled();

protected:
    bool RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) override;
    bool RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) override;
    // Sets the three GigE registers from the record of list entry index, when it is a GigE record.
    bool UpdateGevRegisters(uint32_t index);

    bool m_gxapiInitialized;

private:
    class EnumCallee : public Gx::Enumerator::Callee {
    public:
        explicit EnumCallee(CInterfaceGEV* pInterface) : m_pInterface(pInterface) {}
        GXSTATUS EnumCallback(const sockaddr* pDeviceAddr, const GEV_DISCOVERY_INFO* pDiscoveryInfo,
                              const sockaddr* pInterfaceAddr) override;

    private:
        CInterfaceGEV* m_pInterface;
    };
};

#endif

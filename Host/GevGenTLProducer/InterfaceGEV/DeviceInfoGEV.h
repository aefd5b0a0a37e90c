// Information record of one GigE Vision camera found by discovery. Shared between the
// interface's device list and the open device, which attaches its control channel.
#ifndef INTERFACEGEV_DEVICEINFOGEV_H
#define INTERFACEGEV_DEVICEINFOGEV_H

#include <GenTLProducerBase/DefaultDeviceInfo.h>

#include "gxapi/ControlChannel.h"
#include "gxapi/GvcpTypes.h"

#include <netinet/in.h>

#include <atomic>
#include <string>

// Device information beyond the standard: the camera's IPv4 address as dotted text.
const int32_t DEVICE_INFO_IPADDR = 38645;

class CDeviceInfoGEV : public CDefaultDeviceInfo {
public:
    CDeviceInfoGEV(const sockaddr* pDeviceAddr, const GEV_DISCOVERY_INFO* pInfo, const sockaddr* pInterfaceAddr);
    CDeviceInfoGEV(const CDeviceInfoGEV& other);

    static std::string makeUniqueIdentifier(const GEV_DISCOVERY_INFO* pInfo);
    static std::string makeDisplayName(const std::string& userDefinedName, const std::string& modelName,
                                       const std::string& serialNumber);

    std::string GetFullName() const;
    const sockaddr* GetDeviceAddress() const;
    const sockaddr* GetInterfaceAddress() const;
    int64_t GetDeviceMacAddress() const;
    uint32_t GetDeviceIpAddress() const;
    uint32_t GetDeviceSubnet() const;
    uint32_t GetDeviceGateway() const;
    const GEV_DISCOVERY_INFO& GetDiscoveryInfo() const { return m_gevDiscoveryInfo; }
    const std::string& GetIpAddressText() const { return m_ipAddress; }

    // Attaches the open device's channel; the device detaches it (null) before it ends the
    // channel, so the record never uses a channel that is gone.
    void SetControlChannel(Gx::ControlChannel* pControlChannel);
    void DetachControlChannel();
    Gx::ControlChannel* GetControlChannel() const { return m_pControlChannel.load(); }

    // Read live from the camera; throws std::runtime_error when the camera does not answer.
    uint64_t GetTimestampTickFrequency() const;

    GC_ERROR GetInfo(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) override;
    EnumerationInfoPtr Clone() override;

private:
    sockaddr_in m_deviceAddress;
    sockaddr_in m_interfaceAddress;
    GEV_DISCOVERY_INFO m_gevDiscoveryInfo;
    std::string m_ipAddress;
    std::atomic<Gx::ControlChannel*> m_pControlChannel;
};

#endif

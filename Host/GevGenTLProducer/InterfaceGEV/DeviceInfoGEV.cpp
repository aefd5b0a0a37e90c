#include "DeviceInfoGEV.h"

#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/InfoAnswer.h>

#include "gxapi/GxStatus.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

const uint32_t cTraceDevice = 0x010;

sockaddr_in Ipv4Of(const sockaddr* p) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    if (p != nullptr && p->sa_family == AF_INET) {
        std::memcpy(&a, p, sizeof(a));
    }
    return a;
}

std::string DottedAddress(uint32_t hostOrder) {
    in_addr a;
    a.s_addr = htonl(hostOrder);
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &a, text, sizeof(text));
    return text;
}

GEV_DISCOVERY_INFO CopyOf(const GEV_DISCOVERY_INFO* pInfo) {
    GEV_DISCOVERY_INFO info;
    std::memset(&info, 0, sizeof(info));
    if (pInfo != nullptr) info = *pInfo;
    return info;
}

}  // namespace

std::string CDeviceInfoGEV::makeUniqueIdentifier(const GEV_DISCOVERY_INFO* pInfo) {
    if (pInfo == nullptr) return std::string();
    const GV_DEVICE_DESCRIPTION& d = pInfo->Description;
    return GevFieldText(d.ManufacturerName) + " " + GevFieldText(d.ModelName) + " (" + GevFieldText(d.SerialNumber) +
           ")";
}

std::string CDeviceInfoGEV::makeDisplayName(const std::string& userDefinedName, const std::string& modelName,
                                            const std::string& serialNumber) {
    if (userDefinedName.find_first_not_of(" \t") != std::string::npos) {
        return userDefinedName;
    }
    return modelName + " (" + serialNumber + ")";
}

CDeviceInfoGEV::CDeviceInfoGEV(const sockaddr* pDeviceAddr, const GEV_DISCOVERY_INFO* pInfo,
                               const sockaddr* pInterfaceAddr)
    : CDefaultDeviceInfo(makeUniqueIdentifier(pInfo).c_str(),
                         pInfo ? GevFieldText(pInfo->Description.ManufacturerName).c_str() : "",
                         pInfo ? GevFieldText(pInfo->Description.ModelName).c_str() : "", "GEV",
                         pInfo ? makeDisplayName(GevFieldText(pInfo->Description.UserDefinedName),
                                                 GevFieldText(pInfo->Description.ModelName),
                                                 GevFieldText(pInfo->Description.SerialNumber))
                                     .c_str()
                               : "",
                         DEVICE_ACCESS_STATUS_UNKNOWN, 0, "",
                         pInfo ? GevFieldText(pInfo->Description.ManufacturerInformation).c_str() : "",
                         pInfo ? GevFieldText(pInfo->Description.SerialNumber).c_str() : "",
                         pInfo ? GevFieldText(pInfo->Description.DeviceVersion).c_str() : "",
                         pInfo ? GevFieldText(pInfo->Description.UserDefinedName).c_str() : ""),
      m_deviceAddress(Ipv4Of(pDeviceAddr)),
      m_interfaceAddress(Ipv4Of(pInterfaceAddr)),
      m_gevDiscoveryInfo(CopyOf(pInfo)),
      m_ipAddress("N/A"),
      m_pControlChannel(nullptr) {
    if (m_gevDiscoveryInfo.CurrentIP.Address != 0) {
        m_ipAddress = DottedAddress(m_gevDiscoveryInfo.CurrentIP.Address);
    } else if (pDeviceAddr != nullptr && pDeviceAddr->sa_family == AF_INET) {
        m_ipAddress = DottedAddress(ntohl(m_deviceAddress.sin_addr.s_addr));
    }
}

CDeviceInfoGEV::CDeviceInfoGEV(const CDeviceInfoGEV& other)
    : CDefaultDeviceInfo(other),
      m_deviceAddress(other.m_deviceAddress),
      m_interfaceAddress(other.m_interfaceAddress),
      m_gevDiscoveryInfo(other.m_gevDiscoveryInfo),
      m_ipAddress(other.m_ipAddress),
      m_pControlChannel(other.m_pControlChannel.load()) {}

std::string CDeviceInfoGEV::GetFullName() const {
    const GV_DEVICE_DESCRIPTION& d = m_gevDiscoveryInfo.Description;
    return GevFieldText(d.ManufacturerName) + " " + GevFieldText(d.ModelName) + "  (" + GevFieldText(d.SerialNumber) +
           ")";
}

const sockaddr* CDeviceInfoGEV::GetDeviceAddress() const { return reinterpret_cast<const sockaddr*>(&m_deviceAddress); }

const sockaddr* CDeviceInfoGEV::GetInterfaceAddress() const {
    return reinterpret_cast<const sockaddr*>(&m_interfaceAddress);
}

int64_t CDeviceInfoGEV::GetDeviceMacAddress() const {
    return (static_cast<int64_t>(m_gevDiscoveryInfo.DeviceMacAddress.High) << 32) +
           static_cast<int64_t>(m_gevDiscoveryInfo.DeviceMacAddress.Low);
}

uint32_t CDeviceInfoGEV::GetDeviceIpAddress() const { return ntohl(m_deviceAddress.sin_addr.s_addr); }

uint32_t CDeviceInfoGEV::GetDeviceSubnet() const { return m_gevDiscoveryInfo.CurrentSubnetMask.Address; }

uint32_t CDeviceInfoGEV::GetDeviceGateway() const { return m_gevDiscoveryInfo.DefaultGateway.Address; }

void CDeviceInfoGEV::SetControlChannel(Gx::ControlChannel* pControlChannel) {
    if (pControlChannel == nullptr) {
        const char* text = "SetControlChannel(): ControlChannel is nullptr";
        if (GenTLTraceOn(cTraceDevice, 1)) GenTLTrace("%s", text);
        throw std::invalid_argument(text);
    }
    m_pControlChannel.store(pControlChannel);
}

void CDeviceInfoGEV::DetachControlChannel() { m_pControlChannel.store(nullptr); }

uint64_t CDeviceInfoGEV::GetTimestampTickFrequency() const {
    Gx::ControlChannel* channel = m_pControlChannel.load();
    if (channel == nullptr) {
        throw std::logic_error("The device is not open.");
    }
    const uint32_t addresses[2] = {0x093C, 0x0940};
    uint32_t values[2] = {0, 0};
    const GXSTATUS status = channel->ReadReg(addresses, values, 2);
    if (status != GX_STATUS_SUCCESS) {
        char message[1024] = {0};
        size_t required = 0;
        Gx::GetStatusMessage(status, message, sizeof(message) - 1, &required);
        char code[16];
        std::snprintf(code, sizeof(code), "%x", status);
        const std::string text =
            std::string("Failed to read TimestampTickFrequency. Err: ") + message + "(" + code + ")";
        if (GenTLTraceOn(cTraceDevice, 1)) GenTLTrace("%s", text.c_str());
        throw std::runtime_error(text);
    }
    return (static_cast<uint64_t>(values[0]) << 32) + values[1];
}

GC_ERROR CDeviceInfoGEV::GetInfo(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
        case DEVICE_INFO_TIMESTAMP_FREQUENCY:
            // Without an open device there is no channel to ask, and a closed device's
            // channel is gone: not available now.
            if (m_pControlChannel.load() == nullptr) {
                if (piType != nullptr) *piType = INFO_DATATYPE_UINT64;
                return GC_ERR_NOT_AVAILABLE;
            }
            return SetInt64(piType, pBuffer, piSize, GetTimestampTickFrequency(), "DEVICE_INFO_TIMESTAMP_FREQUENCY");
        case DEVICE_INFO_IPADDR:
            return SetString(piType, pBuffer, piSize, m_ipAddress, "DEVICE_INFO_IPADDR");
        default:
            return CDefaultDeviceInfo::GetInfo(iInfoCmd, piType, pBuffer, piSize);
    }
}

EnumerationInfoPtr CDeviceInfoGEV::Clone() { return EnumerationInfoPtr(new CDeviceInfoGEV(*this)); }

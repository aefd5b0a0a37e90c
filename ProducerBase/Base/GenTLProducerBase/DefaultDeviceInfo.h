// Enumeration record of a device, behind IFGetDeviceInfo and DevGetInfo; transports
// derive their own device records from it.
#ifndef GENTLPRODUCERBASE_DEFAULTDEVICEINFO_H
#define GENTLPRODUCERBASE_DEFAULTDEVICEINFO_H

#include <GenTLProducerBase/ModuleInterfaces.h>

#include <string>

class CDefaultDeviceInfo : public IEnumerationInfo {
public:
    CDefaultDeviceInfo(const char* id, const char* vendor, const char* model, const char* tlType,
                       const char* displayName, int accessStatus, int32_t tlTypeValue, const char* product,
                       const char* manufacturerInfo, const char* serialNumber, const char* version,
                       const char* userDefinedName);

    GC_ERROR GetInfo(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetInfoPrivate(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) override;
    const char* GetIdentifier() override;
    EnumerationInfoPtr Clone() override;

protected:
    std::string m_id;
    std::string m_vendor;
    std::string m_model;
    std::string m_tlType;
    std::string m_displayName;
    int m_accessStatus;
    int32_t m_tlTypeValue;
    std::string m_product;
    std::string m_manufacturerInfo;
    std::string m_serialNumber;
    std::string m_version;
    std::string m_userDefinedName;
};

#endif

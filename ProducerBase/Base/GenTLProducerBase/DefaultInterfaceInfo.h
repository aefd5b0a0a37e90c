// Enumeration record of an interface, behind TLGetInterfaceInfo and IFGetInfo.
#ifndef GENTLPRODUCERBASE_DEFAULTINTERFACEINFO_H
#define GENTLPRODUCERBASE_DEFAULTINTERFACEINFO_H

#include <GenTLProducerBase/ModuleInterfaces.h>

#include <string>

class CDefaultInterfaceInfo : public IEnumerationInfo {
public:
    CDefaultInterfaceInfo(const char* id, const char* tlType, const char* displayName, int32_t tlTypeValue);

    GC_ERROR GetInfo(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetInfoPrivate(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) override;
    const char* GetIdentifier() override;
    EnumerationInfoPtr Clone() override;

private:
    std::string m_id;
    std::string m_tlType;
    std::string m_displayName;
    int32_t m_tlTypeValue;
};

#endif

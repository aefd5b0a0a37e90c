// Information record of the system module, behind GCGetInfo and TLGetInfo.
#ifndef GENTLPRODUCERBASE_DEFAULTSYSTEMINFO_H
#define GENTLPRODUCERBASE_DEFAULTSYSTEMINFO_H

#include <GenTLProducerBase/ModuleInterfaces.h>

#include <string>

class CDefaultSystemInfo : public IEnumerationInfo {
public:
    CDefaultSystemInfo(const char* id, const char* vendor, const char* model, const char* version, const char* tlType,
                       int32_t tlTypeValue, const char* displayName);

    GC_ERROR GetInfo(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetInfoPrivate(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) override;
    const char* GetIdentifier() override;
    EnumerationInfoPtr Clone() override;

    // The library file name without its version part: "lib-2.1.0.cti" gives "lib.cti".
    static std::string StripVersion(const std::string& fileName);

private:
    std::string m_id;
    std::string m_vendor;
    std::string m_model;
    std::string m_version;
    std::string m_tlType;
    int32_t m_tlTypeValue;
    std::string m_displayName;
};

#endif

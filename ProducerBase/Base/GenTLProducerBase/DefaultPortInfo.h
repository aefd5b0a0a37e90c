// Port information record, behind GCGetPortInfo of every port.
#ifndef GENTLPRODUCERBASE_DEFAULTPORTINFO_H
#define GENTLPRODUCERBASE_DEFAULTPORTINFO_H

#include <GenTLProducerBase/ModuleInterfaces.h>

#include <string>

enum EEndianess { Endianess_Little = 0, Endianess_Big = 1, EndianessPlatform = 0 };

class CDefaultPortInfo : public IEnumerationInfo {
public:
    CDefaultPortInfo(EEndianess eEndianess, const char* id, const char* module, const char* name, const char* vendor,
                     const char* model, const char* version, const char* tlType, const char* displayName);

    GC_ERROR GetInfo(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetInfoPrivate(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) override;
    const char* GetIdentifier() override;
    EnumerationInfoPtr Clone() override;

private:
    EEndianess m_eEndianess;
    std::string m_id;
    std::string m_module;
    std::string m_name;
    std::string m_vendor;
    std::string m_model;
    std::string m_version;
    std::string m_tlType;
    std::string m_displayName;
};

#endif

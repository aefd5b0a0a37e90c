// Enumeration record of a data stream: identifier and TL type. The open stream
// answers every other stream query itself.
#ifndef GENTLPRODUCERBASE_DEFAULTSTATICSTREAMINFO_H
#define GENTLPRODUCERBASE_DEFAULTSTATICSTREAMINFO_H

#include <GenTLProducerBase/ModuleInterfaces.h>

#include <string>

class CDefaultStaticStreamInfo : public IEnumerationInfo {
public:
    CDefaultStaticStreamInfo(const char* id, const char* tlType, int32_t tlTypeValue);

    GC_ERROR GetInfo(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetInfoPrivate(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) override;
    const char* GetIdentifier() override;
    EnumerationInfoPtr Clone() override;

private:
    std::string m_id;
    std::string m_tlType;
    int32_t m_tlTypeValue;
};

#endif

#include <GenTLProducerBase/DefaultStaticStreamInfo.h>
#include <GenTLProducerBase/InfoAnswer.h>

CDefaultStaticStreamInfo::CDefaultStaticStreamInfo(const char* id, const char* tlType, int32_t tlTypeValue)
    : m_id(id), m_tlType(tlType), m_tlTypeValue(tlTypeValue) {}

GC_ERROR CDefaultStaticStreamInfo::GetInfo(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
        case STREAM_INFO_ID:
            return SetString(piType, pBuffer, piSize, m_id, "STREAM_INFO_ID");
        case STREAM_INFO_TLTYPE:
            return SetString(piType, pBuffer, piSize, m_tlType, "STREAM_INFO_TLTYPE");
        default:
            return NotAnswered(piType, piSize);
    }
}

GC_ERROR CDefaultStaticStreamInfo::GetInfoPrivate(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) {
    if (iInfoCmd == MODULE_PRIVATE_INFO_TL_TYPE_VALUE)
        return SetInt(piType, pBuffer, piSize, m_tlTypeValue, "MODULE_PRIVATE_INFO_TL_TYPE_VALUE");
    return NotAnswered(piType, piSize);
}

const char* CDefaultStaticStreamInfo::GetIdentifier() { return m_id.c_str(); }

EnumerationInfoPtr CDefaultStaticStreamInfo::Clone() { return EnumerationInfoPtr(new CDefaultStaticStreamInfo(*this)); }

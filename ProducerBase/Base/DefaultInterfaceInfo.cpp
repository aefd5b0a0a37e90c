#include <GenTLProducerBase/DefaultInterfaceInfo.h>
#include <GenTLProducerBase/InfoAnswer.h>

CDefaultInterfaceInfo::CDefaultInterfaceInfo(const char* id, const char* tlType, const char* displayName,
                                             int32_t tlTypeValue)
    : m_id(id), m_tlType(tlType), m_displayName(displayName), m_tlTypeValue(tlTypeValue) {}

GC_ERROR CDefaultInterfaceInfo::GetInfo(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
        case INTERFACE_INFO_ID:
            return SetString(piType, pBuffer, piSize, m_id, "INTERFACE_INFO_ID");
        case INTERFACE_INFO_DISPLAYNAME:
            return SetString(piType, pBuffer, piSize, m_displayName, "INTERFACE_INFO_DISPLAYNAME");
        case INTERFACE_INFO_TLTYPE:
            return SetString(piType, pBuffer, piSize, m_tlType, "INTERFACE_INFO_TLTYPE");
        default:
            return NotAnswered(piType, piSize);
    }
}

GC_ERROR CDefaultInterfaceInfo::GetInfoPrivate(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) {
    if (iInfoCmd == MODULE_PRIVATE_INFO_TL_TYPE_VALUE)
        return SetInt(piType, pBuffer, piSize, m_tlTypeValue, "MODULE_PRIVATE_INFO_TL_TYPE_VALUE");
    return NotAnswered(piType, piSize);
}

const char* CDefaultInterfaceInfo::GetIdentifier() { return m_id.c_str(); }

EnumerationInfoPtr CDefaultInterfaceInfo::Clone() { return EnumerationInfoPtr(new CDefaultInterfaceInfo(*this)); }

#include <GenTLProducerBase/DefaultPortInfo.h>
#include <GenTLProducerBase/InfoAnswer.h>

CDefaultPortInfo::CDefaultPortInfo(EEndianess eEndianess, const char* id, const char* module, const char* name,
                                   const char* vendor, const char* model, const char* version, const char* tlType,
                                   const char* displayName)
    : m_eEndianess(eEndianess),
      m_id(id),
      m_module(module),
      m_name(name),
      m_vendor(vendor),
      m_model(model),
      m_version(version),
      m_tlType(tlType),
      m_displayName(displayName) {}

GC_ERROR CDefaultPortInfo::GetInfo(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
        case PORT_INFO_ID:
            return SetString(piType, pBuffer, piSize, m_id, "PORT_INFO_ID");
        case PORT_INFO_VENDOR:
            return SetString(piType, pBuffer, piSize, m_vendor, "PORT_INFO_VENDOR");
        case PORT_INFO_MODEL:
            return SetString(piType, pBuffer, piSize, m_model, "PORT_INFO_MODEL");
        case PORT_INFO_TLTYPE:
            return SetString(piType, pBuffer, piSize, m_tlType, "PORT_INFO_TLTYPE");
        case PORT_INFO_MODULE:
            return SetString(piType, pBuffer, piSize, m_module, "PORT_INFO_MODULE");
        case PORT_INFO_LITTLE_ENDIAN:
            return SetBool(piType, pBuffer, piSize, m_eEndianess == Endianess_Little, "PORT_INFO_LITTLE_ENDIAN");
        case PORT_INFO_BIG_ENDIAN:
            return SetBool(piType, pBuffer, piSize, m_eEndianess == Endianess_Big, "PORT_INFO_BIG_ENDIAN");
        case PORT_INFO_ACCESS_READ:
            return SetBool(piType, pBuffer, piSize, true, "PORT_INFO_ACCESS_READ");
        case PORT_INFO_ACCESS_WRITE:
            return SetBool(piType, pBuffer, piSize, true, "PORT_INFO_ACCESS_WRITE");
        case PORT_INFO_ACCESS_NA:
            return SetBool(piType, pBuffer, piSize, false, "PORT_INFO_ACCESS_NA");
        case PORT_INFO_ACCESS_NI:
            return SetBool(piType, pBuffer, piSize, false, "PORT_INFO_ACCESS_NI");
        case PORT_INFO_VERSION:
            return SetString(piType, pBuffer, piSize, m_version, "PORT_INFO_VERSION");
        case PORT_INFO_PORTNAME:
            return SetString(piType, pBuffer, piSize, m_name, "PORT_INFO_PORTNAME");
        default:
            return NotAnswered(piType, piSize);
    }
}

GC_ERROR CDefaultPortInfo::GetInfoPrivate(int32_t, int32_t*, void*, size_t*) { return GC_ERR_NOT_IMPLEMENTED; }

const char* CDefaultPortInfo::GetIdentifier() { return m_id.c_str(); }

EnumerationInfoPtr CDefaultPortInfo::Clone() { return EnumerationInfoPtr(new CDefaultPortInfo(*this)); }

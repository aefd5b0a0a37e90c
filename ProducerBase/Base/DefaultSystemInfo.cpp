#include <GenTLProducerBase/DefaultSystemInfo.h>
#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/InfoAnswer.h>

CDefaultSystemInfo::CDefaultSystemInfo(const char* id, const char* vendor, const char* model, const char* version,
                                       const char* tlType, int32_t tlTypeValue, const char* displayName)
    : m_id(id),
      m_vendor(vendor),
      m_model(model),
      m_version(version),
      m_tlType(tlType),
      m_tlTypeValue(tlTypeValue),
      m_displayName(displayName) {}

std::string CDefaultSystemInfo::StripVersion(const std::string& fileName) {
    const size_t d = fileName.rfind('-');
    const size_t c = fileName.rfind("cti");
    if (d == std::string::npos) return fileName;
    if (c == std::string::npos) return fileName.substr(0, d);
    if (c < d) return fileName;
    if (c == 0 || d >= c - 1) return fileName;
    // Keep the character before "cti" (normally the dot).
    return fileName.substr(0, d) + fileName.substr(c - 1);
}

GC_ERROR CDefaultSystemInfo::GetInfo(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
        case TL_INFO_ID:
            return SetString(piType, pBuffer, piSize, StripVersion(GetLibraryName(FileName)), "TL_INFO_ID");
        case TL_INFO_VENDOR:
            return SetString(piType, pBuffer, piSize, m_vendor, "TL_INFO_VENDOR");
        case TL_INFO_MODEL:
            return SetString(piType, pBuffer, piSize, m_model, "TL_INFO_MODEL");
        case TL_INFO_VERSION:
            return SetString(piType, pBuffer, piSize, m_version, "TL_INFO_VERSION");
        case TL_INFO_TLTYPE:
            return SetString(piType, pBuffer, piSize, m_tlType, "TL_INFO_TLTYPE");
        case TL_INFO_NAME:
            return SetString(piType, pBuffer, piSize, GetLibraryName(FileName), "TL_INFO_NAME");
        case TL_INFO_PATHNAME:
            return SetString(piType, pBuffer, piSize, GetLibraryName(AbsolutePath), "TL_INFO_PATHNAME");
        case TL_INFO_DISPLAYNAME:
            return SetString(piType, pBuffer, piSize, m_displayName, "TL_INFO_DISPLAYNAME");
        case TL_INFO_CHAR_ENCODING:
            return SetInt(piType, pBuffer, piSize, TL_CHAR_ENCODING_UTF8, "TL_INFO_CHAR_ENCODING");
        case TL_INFO_GENTL_VER_MAJOR:
            return SetUInt(piType, pBuffer, piSize, 1, "TL_INFO_GENTL_VER_MAJOR");
        case TL_INFO_GENTL_VER_MINOR:
            return SetUInt(piType, pBuffer, piSize, 5, "TL_INFO_GENTL_VER_MINOR");
        default:
            return NotAnswered(piType, piSize);
    }
}

GC_ERROR CDefaultSystemInfo::GetInfoPrivate(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) {
    if (iInfoCmd == MODULE_PRIVATE_INFO_TL_TYPE_VALUE)
        return SetInt(piType, pBuffer, piSize, m_tlTypeValue, "MODULE_PRIVATE_INFO_TL_TYPE_VALUE");
    return NotAnswered(piType, piSize);
}

const char* CDefaultSystemInfo::GetIdentifier() { return m_id.c_str(); }

EnumerationInfoPtr CDefaultSystemInfo::Clone() { return EnumerationInfoPtr(new CDefaultSystemInfo(*this)); }

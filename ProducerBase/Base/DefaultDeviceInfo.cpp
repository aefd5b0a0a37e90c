#include <GenTLProducerBase/DefaultDeviceInfo.h>
#include <GenTLProducerBase/InfoAnswer.h>

CDefaultDeviceInfo::CDefaultDeviceInfo(const char* id, const char* vendor, const char* model, const char* tlType,
                                       const char* displayName, int accessStatus, int32_t tlTypeValue,
                                       const char* product, const char* manufacturerInfo, const char* serialNumber,
                                       const char* version, const char* userDefinedName)
    : m_id(id),
      m_vendor(vendor),
      m_model(model),
      m_tlType(tlType),
      m_displayName(displayName),
      m_accessStatus(accessStatus),
      m_tlTypeValue(tlTypeValue),
      m_product(product),
      m_manufacturerInfo(manufacturerInfo),
      m_serialNumber(serialNumber),
      m_version(version),
      m_userDefinedName(userDefinedName) {}

GC_ERROR CDefaultDeviceInfo::GetInfo(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
        case DEVICE_INFO_ID:
            return SetString(piType, pBuffer, piSize, m_id, "DEVICE_INFO_ID");
        case DEVICE_INFO_VENDOR:
            return SetString(piType, pBuffer, piSize, m_vendor, "DEVICE_INFO_VENDOR");
        case DEVICE_INFO_MODEL:
            return SetString(piType, pBuffer, piSize, m_model, "DEVICE_INFO_MODEL");
        case DEVICE_INFO_TLTYPE:
            return SetString(piType, pBuffer, piSize, m_tlType, "DEVICE_INFO_TLTYPE");
        case DEVICE_INFO_DISPLAYNAME:
            return SetString(piType, pBuffer, piSize, m_displayName, "DEVICE_INFO_DISPLAYNAME");
        case DEVICE_INFO_ACCESS_STATUS:
            return SetInt(piType, pBuffer, piSize, m_accessStatus, "DEVICE_INFO_ACCESS_STATUS");
        case DEVICE_INFO_USER_DEFINED_NAME:
            return SetString(piType, pBuffer, piSize, m_userDefinedName, "DEVICE_INFO_USER_DEFINED_NAME");
        case DEVICE_INFO_SERIAL_NUMBER:
            return SetString(piType, pBuffer, piSize, m_serialNumber, "DEVICE_INFO_SERIAL_NUMBER");
        case DEVICE_INFO_VERSION:
            return SetString(piType, pBuffer, piSize, m_version, "DEVICE_INFO_VERSION");
        case DEVICE_INFO_TIMESTAMP_FREQUENCY:
            // Only transport records know their tick rate; type and size stay untouched.
            return GC_ERR_NOT_IMPLEMENTED;
        default:
            return NotAnswered(piType, piSize);
    }
}

GC_ERROR CDefaultDeviceInfo::GetInfoPrivate(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
        case DEVICE_PRIVATE_INFO_PRODUCT:
            return SetString(piType, pBuffer, piSize, m_product, "DEVICE_PRIVATE_INFO_PRODUCT");
        case DEVICE_PRIVATE_INFO_MANUFACTURER:
            return SetString(piType, pBuffer, piSize, m_manufacturerInfo, "DEVICE_PRIVATE_INFO_MANUFACTURER");
        case DEVICE_PRIVATE_INFO_SERIAL_NUMBER:
            return SetString(piType, pBuffer, piSize, m_serialNumber, "DEVICE_PRIVATE_INFO_SERIAL_NUMBER");
        case DEVICE_PRIVATE_INFO_VERSION:
            return SetString(piType, pBuffer, piSize, m_version, "DEVICE_PRIVATE_INFO_VERSION");
        case MODULE_PRIVATE_INFO_TL_TYPE_VALUE:
            return SetInt(piType, pBuffer, piSize, m_tlTypeValue, "MODULE_PRIVATE_INFO_TL_TYPE_VALUE");
        default:
            return NotAnswered(piType, piSize);
    }
}

const char* CDefaultDeviceInfo::GetIdentifier() { return m_id.c_str(); }

EnumerationInfoPtr CDefaultDeviceInfo::Clone() { return EnumerationInfoPtr(new CDefaultDeviceInfo(*this)); }

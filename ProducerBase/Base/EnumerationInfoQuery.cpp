#include <GenTLProducerBase/EnumerationInfoQuery.h>

#include <cstring>

std::string GetStringFromEnumerationInfo(const EnumerationInfoPtr& psInfo, int32_t iInfoCmd, bool privateInfo) {
    if (!psInfo) return std::string();
    char buffer[1024];
    std::memset(buffer, 0, sizeof(buffer));
    size_t size = sizeof(buffer);
    int32_t type = INFO_DATATYPE_UNKNOWN;
    const GC_ERROR r = privateInfo ? psInfo->GetInfoPrivate(iInfoCmd, &type, buffer, &size)
                                   : psInfo->GetInfo(iInfoCmd, &type, buffer, &size);
    if (r != GC_ERR_SUCCESS || type != INFO_DATATYPE_STRING || size == 0) return std::string();
    return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

int32_t GetIntFromEnumerationInfo(const EnumerationInfoPtr& psInfo, int32_t iInfoCmd, bool privateInfo) {
    if (!psInfo) return 0;
    int32_t value = 0;
    size_t size = sizeof(value);
    int32_t type = INFO_DATATYPE_UNKNOWN;
    const GC_ERROR r = privateInfo ? psInfo->GetInfoPrivate(iInfoCmd, &type, &value, &size)
                                   : psInfo->GetInfo(iInfoCmd, &type, &value, &size);
    if (r != GC_ERR_SUCCESS || type != INFO_DATATYPE_INT32 || size == 0) return 0;
    return value;
}

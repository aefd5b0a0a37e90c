#include <GenTLProducerBase/RegisterSpaceHelper.h>

#include <cstring>
#include <stdexcept>

namespace RegisterSpaceHelper {

uint32_t GetValue32(const void* pUiRegisterData, size_t uiRegisterDataSize) {
    if (!pUiRegisterData) throw std::invalid_argument("pUiRegisterData is not valid.");
    if (uiRegisterDataSize < sizeof(uint32_t)) throw std::invalid_argument("uiRegisterDataSize is to small");
    uint32_t value;
    std::memcpy(&value, pUiRegisterData, sizeof(value));
    return value;
}

void SetValue32(uint32_t value, void* pUiRegisterData, size_t uiRegisterDataSize) {
    if (!pUiRegisterData) throw std::invalid_argument("pUiRegisterData is not valid.");
    if (uiRegisterDataSize != sizeof(value)) throw std::invalid_argument("uiRegisterDataSize not match needed size");
    std::memcpy(pUiRegisterData, &value, sizeof(value));
}

void SetValue64(uint64_t value, void* pUiRegisterData, size_t uiRegisterDataSize) {
    if (!pUiRegisterData) throw std::invalid_argument("pUiRegisterData is not valid.");
    if (uiRegisterDataSize != sizeof(value)) throw std::invalid_argument("uiRegisterDataSize not match needed size");
    std::memcpy(pUiRegisterData, &value, sizeof(value));
}

}  // namespace RegisterSpaceHelper

#include "HostPortRouter.h"

#include <GenTLProducerBase/LastError.h>

#include <cstdio>
#include <utility>

namespace ProducerHost {

namespace {

// A refusal that left no reason of its own (a size the register does not take) gets one.
GC_ERROR Refused(uint64_t storedBefore, const char* what, uint64_t address, size_t size) {
    if (LastErrorStoreCount() == storedBefore) {
        char text[128];
        std::snprintf(text, sizeof(text), "The host register at 0x%llx refused to %s %zu bytes.",
                      static_cast<unsigned long long>(address), what, size);
        SetLastError(GC_ERR_INVALID_ADDRESS, text);
    }
    return cLastErrorAlreadySet;
}

}  // namespace

CHostPortRouter::CHostPortRouter(std::shared_ptr<register_layer::RegisterMap> hostTable, CameraRead cameraRead,
                                 CameraWrite cameraWrite)
    : m_hostTable(std::move(hostTable)),
      m_cameraRead(std::move(cameraRead)),
      m_cameraWrite(std::move(cameraWrite)),
      m_readOnlyStart(0),
      m_readOnlySize(0) {}

void CHostPortRouter::SetReadOnlyRange(uint64_t start, uint64_t size) {
    m_readOnlyStart = start;
    m_readOnlySize = size;
}

bool CHostPortRouter::IsHostAddress(uint64_t address) const {
    if (!m_hostTable) return false;
    // Only registers starting at or below the address can cover it.
    const auto last = m_hostTable->upper_bound(address);
    for (auto it = m_hostTable->begin(); it != last; ++it)
        if (it->second && address - it->first < it->second->size()) return true;
    return false;
}

GC_ERROR CHostPortRouter::Read(uint64_t address, void* buffer, size_t* size) {
    if (size == nullptr || (buffer == nullptr && *size != 0)) return GC_ERR_INVALID_PARAMETER;
    if (!IsHostAddress(address)) {
        if (!m_cameraRead) return GC_ERR_NOT_AVAILABLE;
        return m_cameraRead(address, buffer, size);
    }
    if (*size == 0) return GC_ERR_SUCCESS;
    const uint64_t stored = LastErrorStoreCount();
    if (m_hostTable->read(address, buffer, *size)) return GC_ERR_SUCCESS;
    return Refused(stored, "read", address, *size);
}

GC_ERROR CHostPortRouter::Write(uint64_t address, const void* buffer, size_t* size) {
    if (size == nullptr || (buffer == nullptr && *size != 0)) return GC_ERR_INVALID_PARAMETER;
    if (!IsHostAddress(address)) {
        if (!m_cameraWrite) return GC_ERR_NOT_AVAILABLE;
        return m_cameraWrite(address, buffer, size);
    }
    if (m_readOnlySize != 0 && address - m_readOnlyStart < m_readOnlySize) {
        SetLastError(GC_ERR_ACCESS_DENIED, "The device description register is read-only.");
        return cLastErrorAlreadySet;
    }
    if (*size == 0) return GC_ERR_SUCCESS;
    const uint64_t stored = LastErrorStoreCount();
    if (m_hostTable->write(address, buffer, *size)) return GC_ERR_SUCCESS;
    return Refused(stored, "write", address, *size);
}

}  // namespace ProducerHost

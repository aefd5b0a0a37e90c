#include <RegisterMap/DynamicLengthArrayRegister.h>

#include <algorithm>
#include <cstring>

#include <RegisterMap/RegisterTrace.h>

namespace register_layer {

DynamicLengthArrayRegister::DynamicLengthArrayRegister(uint64_t address, size_t length)
    : observable::value<std::vector<unsigned char>>(std::vector<unsigned char>(length, 0)),
      m_address(address),
      m_length(length) {}

bool DynamicLengthArrayRegister::write(const void* data, size_t len, uint64_t offset) {
    if (len == 0) {
        detail::traceEmptyWriteRefused(m_address + offset);
        return false;
    }
    if (!detail::fitsInside(len, offset, m_length)) {
        detail::traceArrayWriteRefused(len, m_address + offset, m_length);
        return false;
    }
    // The stored vector could have been replaced through the value's own set(); the
    // register keeps its length all the same.
    std::vector<unsigned char> bytes = get();
    bytes.resize(m_length, 0);
    std::memcpy(bytes.data() + offset, data, len);
    set(std::move(bytes));
    return true;
}

bool DynamicLengthArrayRegister::read(void* data, size_t len, uint64_t offset) const {
    const std::vector<unsigned char>& bytes = get();
    if (!detail::fitsInside(len, offset, std::min(m_length, bytes.size()))) {
        detail::traceArrayReadRefused(len, m_address + offset, m_length);
        return false;
    }
    if (len > 0) std::memcpy(data, bytes.data() + offset, len);
    return true;
}

}  // namespace register_layer

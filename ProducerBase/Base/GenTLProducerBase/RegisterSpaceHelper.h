// Reading and writing a value in the data block handed to a register-space callback.
// Values are in host byte order; misuse throws std::invalid_argument.
#ifndef GENTLPRODUCERBASE_REGISTERSPACEHELPER_H
#define GENTLPRODUCERBASE_REGISTERSPACEHELPER_H

#include <cstddef>
#include <cstdint>

namespace RegisterSpaceHelper {

// Accepts blocks of four bytes or more and returns the first four.
uint32_t GetValue32(const void* pUiRegisterData, size_t uiRegisterDataSize);
// The block must be exactly four bytes.
void SetValue32(uint32_t value, void* pUiRegisterData, size_t uiRegisterDataSize);
// The block must be exactly eight bytes.
void SetValue64(uint64_t value, void* pUiRegisterData, size_t uiRegisterDataSize);

}  // namespace RegisterSpaceHelper

#endif

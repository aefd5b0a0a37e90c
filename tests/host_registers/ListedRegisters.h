// The register list of the host table, expanded once more for the tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host_registers {

struct ListedRegister {
    const char* name;
    uint64_t address;
    const char* kind;      // UInt, Float, Str16, Str32, Str48, Str256
    const char* access;    // RO, RW, WO
    const char* servedBy;  // Camera or Host
};

inline constexpr ListedRegister kListedRegisters[] = {
#define TARNO_REGISTER(name, address, kind, access, servedBy) {#name, address, #kind, #access, #servedBy},
#include "TarnoRegisterList.def"
#undef TARNO_REGISTER
};

inline constexpr size_t kListedRegisterCount = sizeof(kListedRegisters) / sizeof(kListedRegisters[0]);

}  // namespace host_registers

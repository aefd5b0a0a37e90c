#pragma once
// The emulated camera's address space: named regions with an access mode;
// registers are big-endian 32-bit words inside them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gevemu {
enum class Access {
    ReadOnly,
    ReadWrite,
};

class DeviceMemory {
public:
    void Define(uint32_t address, uint32_t size, Access access);

    // GVCP status of an access (0 on success): unknown addresses give
    // "invalid address", writes to read-only regions "write protect".
    uint16_t Read(uint32_t address, size_t size, uint8_t* out) const;
    uint16_t Write(uint32_t address, const uint8_t* data, size_t size);
    bool IsWritable(uint32_t address, size_t size) const;
    bool IsDefined(uint32_t address) const;

    // Device-side access without checks (addresses must be defined).
    uint32_t Get32(uint32_t address) const;
    void Set32(uint32_t address, uint32_t value);
    void SetBytes(uint32_t address, const void* data, size_t size);
    void SetString(uint32_t address, size_t fieldSize, const std::string& text);

private:
    struct Region {
        Access access;
        std::vector<uint8_t> bytes;
    };
    const Region* Find(uint32_t address, size_t size, uint32_t* offset) const;
    Region* Find(uint32_t address, size_t size, uint32_t* offset);

    std::map<uint32_t, Region> m_regions;  // by start address
};
}  // namespace gevemu

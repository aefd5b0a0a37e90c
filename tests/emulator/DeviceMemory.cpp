#include "DeviceMemory.h"

#include "GvcpCodec.h"

#include <cstring>

namespace gevemu {
void DeviceMemory::Define(uint32_t address, uint32_t size, Access access) {
    m_regions[address] = Region{access, std::vector<uint8_t>(size, 0)};
}

const DeviceMemory::Region* DeviceMemory::Find(uint32_t address, size_t size, uint32_t* offset) const {
    auto it = m_regions.upper_bound(address);
    if (it == m_regions.begin()) return nullptr;
    --it;
    const uint64_t start = it->first;
    const uint64_t end = start + it->second.bytes.size();
    if (uint64_t(address) + size > end) return nullptr;
    *offset = uint32_t(address - start);
    return &it->second;
}

DeviceMemory::Region* DeviceMemory::Find(uint32_t address, size_t size, uint32_t* offset) {
    return const_cast<Region*>(static_cast<const DeviceMemory*>(this)->Find(address, size, offset));
}

uint16_t DeviceMemory::Read(uint32_t address, size_t size, uint8_t* out) const {
    uint32_t offset = 0;
    const Region* region = Find(address, size, &offset);
    if (!region) return kStatusInvalidAddress;
    std::memcpy(out, region->bytes.data() + offset, size);
    return kStatusSuccess;
}

uint16_t DeviceMemory::Write(uint32_t address, const uint8_t* data, size_t size) {
    uint32_t offset = 0;
    Region* region = Find(address, size, &offset);
    if (!region) return kStatusInvalidAddress;
    if (region->access != Access::ReadWrite) return kStatusWriteProtect;
    std::memcpy(region->bytes.data() + offset, data, size);
    return kStatusSuccess;
}

bool DeviceMemory::IsWritable(uint32_t address, size_t size) const {
    uint32_t offset = 0;
    const Region* region = Find(address, size, &offset);
    return region && region->access == Access::ReadWrite;
}

bool DeviceMemory::IsDefined(uint32_t address) const {
    uint32_t offset = 0;
    return Find(address, 1, &offset) != nullptr;
}

uint32_t DeviceMemory::Get32(uint32_t address) const {
    uint8_t bytes[4] = {};
    Read(address, 4, bytes);
    return ReadU32(bytes);
}

void DeviceMemory::Set32(uint32_t address, uint32_t value) {
    uint8_t bytes[4];
    WriteU32(bytes, value);
    SetBytes(address, bytes, 4);
}

void DeviceMemory::SetBytes(uint32_t address, const void* data, size_t size) {
    uint32_t offset = 0;
    Region* region = Find(address, size, &offset);
    if (region) std::memcpy(region->bytes.data() + offset, data, size);
}

void DeviceMemory::SetString(uint32_t address, size_t fieldSize, const std::string& text) {
    std::vector<uint8_t> field(fieldSize, 0);
    std::memcpy(field.data(), text.data(), text.size() < fieldSize ? text.size() : fieldSize);
    SetBytes(address, field.data(), fieldSize);
}
}  // namespace gevemu

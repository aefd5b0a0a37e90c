#include "InMemoryRegisterSpace.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace module_xml {

InMemoryRegisterSpace::InMemoryRegisterSpace(const std::vector<RegisterBlock>& blocks) {
    for (const RegisterBlock& b : blocks) {
        m_blocks.push_back({b, std::vector<uint8_t>(b.length, 0)});
    }
}

InMemoryRegisterSpace::Block* InMemoryRegisterSpace::Holding(uint64_t address, size_t size) {
    for (Block& b : m_blocks) {
        if (address >= b.block.address && address + size <= b.block.address + b.block.length) {
            return &b;
        }
    }
    return nullptr;
}

const InMemoryRegisterSpace::Block* InMemoryRegisterSpace::Holding(uint64_t address, size_t size) const {
    return const_cast<InMemoryRegisterSpace*>(this)->Holding(address, size);
}

bool InMemoryRegisterSpace::Read(uint64_t address, void* buffer, size_t size) {
    Block* b = Holding(address, size);
    std::ostringstream why;
    if (b == nullptr) {
        why << "no block holds " << size << " bytes at 0x" << std::hex << address;
    } else if ((b->block.access & kRead) == 0) {
        why << "register 0x" << std::hex << address << " is not readable";
    } else {
        std::memcpy(buffer, b->bytes.data() + (address - b->block.address), size);
        return true;
    }
    m_lastError = why.str();
    return false;
}

bool InMemoryRegisterSpace::Write(uint64_t address, const void* buffer, size_t size) {
    Block* b = Holding(address, size);
    std::ostringstream why;
    if (b == nullptr) {
        why << "no block holds " << size << " bytes at 0x" << std::hex << address;
    } else if ((b->block.access & kWrite) == 0) {
        why << "register 0x" << std::hex << address << " is not writable";
    } else {
        std::memcpy(b->bytes.data() + (address - b->block.address), buffer, size);
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
        m_writes.push_back({address, std::vector<uint8_t>(bytes, bytes + size)});
        return true;
    }
    m_lastError = why.str();
    return false;
}

void InMemoryRegisterSpace::SetBytes(uint64_t address, const void* data, size_t size) {
    Block* b = Holding(address, size);
    if (b == nullptr) {
        throw std::out_of_range("test value outside every block");
    }
    std::memcpy(b->bytes.data() + (address - b->block.address), data, size);
}

void InMemoryRegisterSpace::SetU32(uint64_t address, uint32_t value) {
    uint8_t le[4];
    for (int i = 0; i < 4; ++i) {
        le[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    SetBytes(address, le, sizeof(le));
}

void InMemoryRegisterSpace::SetU64(uint64_t address, uint64_t value) {
    uint8_t le[8];
    for (int i = 0; i < 8; ++i) {
        le[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    SetBytes(address, le, sizeof(le));
}

void InMemoryRegisterSpace::SetText(uint64_t address, const std::string& text) {
    SetBytes(address, text.c_str(), text.size() + 1);
}

uint32_t InMemoryRegisterSpace::GetU32(uint64_t address) const {
    const Block* b = Holding(address, 4);
    if (b == nullptr) {
        throw std::out_of_range("test read outside every block");
    }
    const uint8_t* p = b->bytes.data() + (address - b->block.address);
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace module_xml

// A module register space in memory, built from the test's block table: reads and
// writes must stay inside one block and need the block's access right, as in the
// module register maps.
#pragma once

#include "ModuleRegisterBlocks.h"
#include "RegisterIo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace module_xml {

class InMemoryRegisterSpace : public RegisterIo {
public:
    struct PortWrite {
        uint64_t address;
        std::vector<uint8_t> bytes;
    };

    explicit InMemoryRegisterSpace(const std::vector<RegisterBlock>& blocks);

    // Port access with the checks of a register map; false with a reason in
    // LastError() when refused.
    bool Read(uint64_t address, void* buffer, size_t size) override;
    bool Write(uint64_t address, const void* buffer, size_t size) override;

    // Direct access for the test, without checks (the module's internal access).
    void SetU32(uint64_t address, uint32_t value);
    void SetU64(uint64_t address, uint64_t value);
    void SetText(uint64_t address, const std::string& text);
    uint32_t GetU32(uint64_t address) const;

    const std::vector<PortWrite>& Writes() const { return m_writes; }
    const std::string& LastError() const override { return m_lastError; }

private:
    struct Block {
        RegisterBlock block;
        std::vector<uint8_t> bytes;
    };
    Block* Holding(uint64_t address, size_t size);
    const Block* Holding(uint64_t address, size_t size) const;
    void SetBytes(uint64_t address, const void* data, size_t size);

    std::vector<Block> m_blocks;
    std::vector<PortWrite> m_writes;
    std::string m_lastError;
};

}  // namespace module_xml

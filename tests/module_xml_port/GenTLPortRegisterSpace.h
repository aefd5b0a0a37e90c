// Register I/O over a module port of a loaded producer: every read and write is a
// GCReadPort or GCWritePort on the module's own handle.
#pragma once

#include "GenTLLoader/GenTLLoader.h"
#include "RegisterIo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace module_xml_port {

class GenTLPortRegisterSpace : public module_xml::RegisterIo {
public:
    struct PortWrite {
        uint64_t address;
        std::vector<uint8_t> bytes;
    };

    GenTLPortRegisterSpace(CGenTLLoader& gentl, GenTL::PORT_HANDLE port) : m_gentl(gentl), m_port(port) {}

    bool Read(uint64_t address, void* buffer, size_t size) override;
    bool Write(uint64_t address, const void* buffer, size_t size) override;
    const std::string& LastError() const override { return m_lastError; }

    // Code of the last refused access, GC_ERR_SUCCESS when the last one went through.
    GenTL::GC_ERROR LastCode() const { return m_lastCode; }
    // Successful writes in order.
    const std::vector<PortWrite>& Writes() const { return m_writes; }

private:
    bool Fail(const char* what, uint64_t address, size_t size, GenTL::GC_ERROR rc, size_t done);

    CGenTLLoader& m_gentl;
    GenTL::PORT_HANDLE m_port;
    GenTL::GC_ERROR m_lastCode = GenTL::GC_ERR_SUCCESS;
    std::string m_lastError;
    std::vector<PortWrite> m_writes;
};

// The producer's last error of the calling thread as "code text".
std::string LastErrorText(CGenTLLoader& gentl);

}  // namespace module_xml_port

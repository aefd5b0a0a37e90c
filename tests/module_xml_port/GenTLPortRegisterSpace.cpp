#include "GenTLPortRegisterSpace.h"

#include <sstream>

using namespace GenTL;

namespace module_xml_port {

std::string LastErrorText(CGenTLLoader& gentl) {
    GC_ERROR code = GC_ERR_SUCCESS;
    char text[1024] = {0};
    size_t size = sizeof(text);
    if (gentl.GCGetLastError(&code, text, &size) != GC_ERR_SUCCESS) {
        return "(no last error)";
    }
    return std::to_string(code) + " " + text;
}

bool GenTLPortRegisterSpace::Fail(const char* what, uint64_t address, size_t size, GC_ERROR rc, size_t done) {
    std::ostringstream why;
    why << what << "(0x" << std::hex << address << ", " << std::dec << size << ") = " << rc;
    if (rc == GC_ERR_SUCCESS) {
        why << " with " << done << " bytes done";
        m_lastCode = GC_ERR_ERROR;
    } else {
        why << " [" << LastErrorText(m_gentl) << "]";
        m_lastCode = rc;
    }
    m_lastError = why.str();
    return false;
}

bool GenTLPortRegisterSpace::Read(uint64_t address, void* buffer, size_t size) {
    size_t done = size;
    const GC_ERROR rc = m_gentl.GCReadPort(m_port, address, buffer, &done);
    if (rc != GC_ERR_SUCCESS || done != size) {
        return Fail("GCReadPort", address, size, rc, done);
    }
    m_lastCode = GC_ERR_SUCCESS;
    return true;
}

bool GenTLPortRegisterSpace::Write(uint64_t address, const void* buffer, size_t size) {
    size_t done = size;
    const GC_ERROR rc = m_gentl.GCWritePort(m_port, address, buffer, &done);
    if (rc != GC_ERR_SUCCESS || done != size) {
        return Fail("GCWritePort", address, size, rc, done);
    }
    m_lastCode = GC_ERR_SUCCESS;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    m_writes.push_back({address, std::vector<uint8_t>(bytes, bytes + size)});
    return true;
}

}  // namespace module_xml_port

// The register nodes of the host description as a test reads them: kind, name, address,
// length, access, byte order and caching, in document order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace host_registers {

struct RegisterNode {
    std::string kind;  // IntReg, MaskedIntReg, FloatReg or StringReg
    std::string name;
    uint64_t address = 0;
    unsigned length = 0;
    std::string access;
    std::string endianess;  // empty for StringReg
    std::string cachable;   // empty when the default applies
};

// The text of xml/tarno_host.xml as the build carries it.
std::string HostXmlText();

// Register nodes in document order; a parse error fails the calling test.
std::vector<RegisterNode> HostRegisterNodes();

// The same nodes grouped by address.
std::map<uint64_t, std::vector<RegisterNode>> HostRegisterNodesByAddress();

}  // namespace host_registers

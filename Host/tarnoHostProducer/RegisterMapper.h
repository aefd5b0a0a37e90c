// Translates a host register address of tarno_host.xml into the camera's address of the
// register with the same node name in the camera's own description.
#ifndef TARNOHOSTPRODUCER_REGISTERMAPPER_H
#define TARNOHOSTPRODUCER_REGISTERMAPPER_H

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>

#include <tarnoHostProducer/RegMapExtractor.h>

namespace ProducerHost {

class RegisterMapper {
public:
    using address_t = uint64_t;

    // From the two description texts (device first); extraction errors pass to the caller.
    RegisterMapper(const std::string& deviceXml, const std::string& hostXml);
    RegisterMapper(std::istream& deviceXml, std::istream& hostXml);

    // The camera address for a host address. Throws std::runtime_error (last error -1010)
    // when the host description has no register there or the camera's description has
    // neither its name nor its alias.
    address_t lookup(address_t hostAddress) const;

    bool knowsDeviceRegister(const std::string& name) const;
    bool knowsDeviceRegister(address_t address) const;
    bool knowsHostRegister(const std::string& name) const;
    bool knowsHostRegister(address_t address) const;

private:
    void init(std::istream& deviceXml, std::istream& hostXml);
    [[noreturn]] static void fail(const std::string& message);

    RegMapExtractor::RegMapPtr m_ptrDeviceRegisters;
    RegMapExtractor::RegMapPtr m_ptrHostRegisters;
    // Host node name -> camera node name tried when the camera lacks the host name.
    std::map<std::string, std::string> m_aliases;
};

using RegisterMapperPtr = std::shared_ptr<RegisterMapper>;

}  // namespace ProducerHost

#endif

// Forwards a host register of the tarno table to the camera register of the same node name:
// the host address is translated through the two descriptions and the bytes travel
// unchanged in both directions.
#ifndef TARNOHOSTPRODUCER_REGACCESSFORWARDER_H
#define TARNOHOSTPRODUCER_REGACCESSFORWARDER_H

#include <cstdint>
#include <functional>
#include <string>

#include <tarnoHostProducer/RegisterMapper.h>

namespace ProducerHost {

// The text of tarno_host.xml from the producer's resource table; empty when it is missing.
// Defined beside the resource table of the producer library.
std::string HostXmlFromResources();

class RegAccessForwarder {
public:
    // Device memory access: *size bytes at the device address; 0 or a GenTL error code.
    using readFunc = std::function<int(uint64_t address, void* data, uint64_t* size)>;
    using writeFunc = std::function<int(uint64_t address, const void* data, uint64_t* size)>;
    // Where the host description comes from; tests hand in the text directly.
    using hostXmlSource = std::function<std::string()>;

    // Loads the host description, downloads the camera's and builds the mapper. Throws
    // std::runtime_error, with the last error set to -1010, when either description is
    // missing or empty; download and extraction errors pass through.
    RegAccessForwarder(readFunc read, writeFunc write, hostXmlSource hostXml = HostXmlFromResources);

    // Typed transfers for the register kinds of the table: unsigned int, float and the byte
    // arrays of 16, 32, 48 and 256 bytes. Throw std::runtime_error after storing the last
    // error (-1010) on any failure.
    template <typename T>
    T read(uint64_t hostAddress) const;
    template <typename T>
    void write(uint64_t hostAddress, T value) const;

    RegisterMapperPtr getRegisterMapper() const { return m_ptrRegMapper; }

    // Throws (last error -1010) when no transfer is possible for the host address.
    void checkReadWritePrecondition(uint64_t hostAddress) const;

    std::string getHostXml() const;
    std::string getDeviceXml() const;

private:
    [[noreturn]] static void fail(const std::string& message, bool trace);

    readFunc m_readFunc;
    writeFunc m_writeFunc;
    hostXmlSource m_hostXml;
    RegisterMapperPtr m_ptrRegMapper;
};

}  // namespace ProducerHost

#endif

// A tarno camera as the register forwarding sees it: byte memory behind read and write
// functions, its own GenApi description served through First URL, with every register at
// an address other than the host's, so that a forwarding that skips the translation reads
// the wrong bytes. Register contents are set by host node name in the camera's byte order
// (big-endian for the bootstrap band, little-endian above).
#pragma once

#include <tarnoHostProducer/RegAccessForwarder.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace host_registers {

class FakeTarnoCamera {
public:
    struct Options {
        // Host node names the camera's description leaves out.
        std::set<std::string> missingNames;
        // Names the description gives instead of the host's (host name -> camera name).
        std::map<std::string, std::string> renamed;
    };

    FakeTarnoCamera();
    explicit FakeTarnoCamera(const Options& options);

    // Device access for the forwarder.
    ProducerHost::RegAccessForwarder::readFunc Reader();
    ProducerHost::RegAccessForwarder::writeFunc Writer();

    // The camera address of a host node name (as named in the camera's description).
    uint64_t DeviceAddress(const std::string& hostName) const;

    void SetU32(const std::string& hostName, uint32_t value);
    void SetFloat(const std::string& hostName, float value);
    void SetText(const std::string& hostName, const std::string& text);
    uint32_t GetU32(const std::string& hostName) const;
    void SetBytes(uint64_t address, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> GetBytes(uint64_t address, size_t size) const;

    // Accesses at this camera address fail with `error`.
    void Refuse(uint64_t deviceAddress, int error) { m_refused[deviceAddress] = error; }

    struct Access {
        bool write;
        uint64_t address;
        uint64_t size;
    };
    const std::vector<Access>& Accesses() const { return m_accesses; }
    void ClearAccesses() { m_accesses.clear(); }

    const std::string& DeviceXml() const { return m_deviceXml; }

private:
    int Read(uint64_t address, void* data, uint64_t* size);
    int Write(uint64_t address, const void* data, uint64_t* size);
    bool BigEndian(const std::string& hostName) const;

    std::map<std::string, uint64_t> m_deviceAddress;  // by host node name
    std::map<std::string, uint64_t> m_hostAddress;
    std::map<uint64_t, uint8_t> m_memory;
    std::map<uint64_t, int> m_refused;
    std::vector<Access> m_accesses;
    std::string m_deviceXml;
};

}  // namespace host_registers

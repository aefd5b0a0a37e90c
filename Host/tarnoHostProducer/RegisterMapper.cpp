#include "RegisterMapper.h"

#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/LastError.h>

#include <fmt/format.h>

#include <sstream>
#include <stdexcept>

namespace ProducerHost {

RegisterMapper::RegisterMapper(const std::string& deviceXml, const std::string& hostXml) {
    std::istringstream device(deviceXml);
    std::istringstream host(hostXml);
    init(device, host);
}

RegisterMapper::RegisterMapper(std::istream& deviceXml, std::istream& hostXml) { init(deviceXml, hostXml); }

void RegisterMapper::init(std::istream& deviceXml, std::istream& hostXml) {
    // A camera description may put several names on one address; every name counts there.
    m_ptrDeviceRegisters = RegMapExtractor::extractRegisters(deviceXml, RegMapExtractor::SharedAddresses::Keep);
    // A shared host address (masked registers) is one host register, forwarded under the
    // first name the host description gives it.
    m_ptrHostRegisters = RegMapExtractor::extractRegisters(hostXml, RegMapExtractor::SharedAddresses::FirstOnly);
    m_aliases = {{"DeviceFirmwareVersion_pValue", "DeviceFirmwareVersion_Reg"}};
}

void RegisterMapper::fail(const std::string& message) {
    if (GenTLTraceOn(0x10, 3)) GenTLTrace("%s", message.c_str());
    SetLastError(GC_ERR_IO, message.c_str());
    throw std::runtime_error(message);
}

RegisterMapper::address_t RegisterMapper::lookup(address_t hostAddress) const {
    const std::optional<std::string> name = RegMapExtractor::firstNameAt(*m_ptrHostRegisters, hostAddress);
    if (!name) {
        fail(
            fmt::format("Address mapping failed. Register 0x{:08x} not found in device GenApi XML file.", hostAddress));
    }
    if (const std::optional<address_t> device = RegMapExtractor::addressOf(*m_ptrDeviceRegisters, *name)) {
        return *device;
    }
    const auto alias = m_aliases.find(*name);
    if (alias != m_aliases.end()) {
        if (const std::optional<address_t> device = RegMapExtractor::addressOf(*m_ptrDeviceRegisters, alias->second)) {
            return *device;
        }
    }
    fail(fmt::format("Address mapping failed. Register {} (0x{:08x}) not found in device GenApi XML file", *name,
                     hostAddress));
}

bool RegisterMapper::knowsDeviceRegister(const std::string& name) const {
    return RegMapExtractor::addressOf(*m_ptrDeviceRegisters, name).has_value();
}

bool RegisterMapper::knowsDeviceRegister(address_t address) const {
    return RegMapExtractor::firstNameAt(*m_ptrDeviceRegisters, address).has_value();
}

bool RegisterMapper::knowsHostRegister(const std::string& name) const {
    return RegMapExtractor::addressOf(*m_ptrHostRegisters, name).has_value();
}

bool RegisterMapper::knowsHostRegister(address_t address) const {
    return RegMapExtractor::firstNameAt(*m_ptrHostRegisters, address).has_value();
}

}  // namespace ProducerHost

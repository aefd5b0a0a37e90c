#include "RegAccessForwarder.h"

#include <tarnoHostProducer/XmlFileDownloader.h>

#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/LastError.h>

#include <fmt/format.h>

#include <array>
#include <stdexcept>

namespace ProducerHost {

namespace {

const char* const cHostXmlName = "tarno_host.xml";

}  // namespace

RegAccessForwarder::RegAccessForwarder(readFunc read, writeFunc write, hostXmlSource hostXml)
    : m_readFunc(std::move(read)), m_writeFunc(std::move(write)), m_hostXml(std::move(hostXml)) {
    const std::string host = getHostXml();
    if (host.empty()) {
        // Without the host description no register can be translated: the device must not
        // open as if it worked.
        fail(fmt::format("Failed to retrieve xml file {} from resources", cHostXmlName), false);
    }
    const std::string device = getDeviceXml();
    if (device.empty()) {
        fail("The camera's GenApi description is empty.", true);
    }
    m_ptrRegMapper = std::make_shared<RegisterMapper>(device, host);
}

std::string RegAccessForwarder::getHostXml() const {
    std::string text = m_hostXml ? m_hostXml() : std::string();
    if (text.empty() && GenTLTraceOn(0x10, 1)) {
        GenTLTrace("Failed to retrieve xml file %s from resources", cHostXmlName);
    }
    return text;
}

std::string RegAccessForwarder::getDeviceXml() const { return XmlFileDownloader::download(m_readFunc); }

void RegAccessForwarder::fail(const std::string& message, bool trace) {
    if (trace && GenTLTraceOn(0x10, 1)) GenTLTrace("%s", message.c_str());
    SetLastError(GC_ERR_IO, message.c_str());
    throw std::runtime_error(message);
}

void RegAccessForwarder::checkReadWritePrecondition(uint64_t hostAddress) const {
    // Each failure stores its text, so the port's -10001 always finds a last error.
    if (!m_ptrRegMapper) fail("Register mapper is not initialized.", false);
    if (hostAddress > 0xFFFFFFFFull) fail("GEV does support 32 bit addresses only", false);
}

template <typename T>
T RegAccessForwarder::read(uint64_t hostAddress) const {
    checkReadWritePrecondition(hostAddress);
    const uint64_t device = m_ptrRegMapper->lookup(hostAddress);
    T value{};
    uint64_t size = sizeof(T);
    int result = m_readFunc(device, &value, &size);
    // A short read would hand out bytes the camera never sent.
    if (result == 0 && size != sizeof(T)) result = GC_ERR_IO;
    if (result != 0) {
        fail(fmt::format("Failed to read register 0x{:x} from device. Error code={}", device, result), true);
    }
    return value;
}

template <typename T>
void RegAccessForwarder::write(uint64_t hostAddress, T value) const {
    checkReadWritePrecondition(hostAddress);
    const uint64_t device = m_ptrRegMapper->lookup(hostAddress);
    uint64_t size = sizeof(T);
    int result = m_writeFunc(device, &value, &size);
    if (result == 0 && size != sizeof(T)) result = GC_ERR_IO;
    if (result != 0) {
        fail(fmt::format("Failed to write register 0x{:x}. Error code={}", device, result), true);
    }
}

template <size_t N>
using Bytes = std::array<unsigned char, N>;

#define TARNO_FORWARDED_TYPE(T)                                         \
    template T RegAccessForwarder::read<T>(uint64_t hostAddress) const; \
    template void RegAccessForwarder::write<T>(uint64_t hostAddress, T value) const;
TARNO_FORWARDED_TYPE(unsigned int)
TARNO_FORWARDED_TYPE(float)
TARNO_FORWARDED_TYPE(Bytes<16>)
TARNO_FORWARDED_TYPE(Bytes<32>)
TARNO_FORWARDED_TYPE(Bytes<48>)
TARNO_FORWARDED_TYPE(Bytes<256>)
#undef TARNO_FORWARDED_TYPE

}  // namespace ProducerHost

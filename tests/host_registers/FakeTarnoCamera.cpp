#include "FakeTarnoCamera.h"

#include "HostXmlDocument.h"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>

namespace host_registers {

namespace {

const uint64_t cFirstUrl = 0x200;
const uint64_t cDescriptionAddress = 0x100000;
const uint64_t cRegisterBase = 0x30000;

}  // namespace

FakeTarnoCamera::FakeTarnoCamera() : FakeTarnoCamera(Options{}) {}

FakeTarnoCamera::FakeTarnoCamera(const Options& options) {
    std::string body;
    uint64_t next = cRegisterBase;
    for (const auto& entry : HostRegisterNodesByAddress()) {
        const std::vector<RegisterNode>& nodes = entry.second;
        const uint64_t device = next;
        next += nodes.front().length <= 4 ? 0x10 : 0x200;
        for (const RegisterNode& n : nodes) {
            m_hostAddress[n.name] = n.address;
            if (options.missingNames.count(n.name)) continue;
            const auto renamed = options.renamed.find(n.name);
            const std::string name = renamed != options.renamed.end() ? renamed->second : n.name;
            m_deviceAddress[n.name] = device;
            const std::string endianess =
                n.kind == "StringReg" ? "" : fmt::format("<Endianess>{}</Endianess>", n.endianess);
            body += fmt::format(
                "  <{0} Name=\"{1}\"><Address>0x{2:x}</Address><Length>{3}</Length><AccessMode>{4}</AccessMode>"
                "<pPort>Device</pPort>{5}{6}</{0}>\n",
                n.kind, name, device, n.length, n.access, n.kind == "MaskedIntReg" ? "<Bit>0</Bit>" : "", endianess);
        }
    }
    // What real camera descriptions carry besides: registers the host does not present and a
    // struct register whose entries share one address.
    body += fmt::format(
        "  <IntReg Name=\"FactoryCalibrationDate\"><Address>0x{:x}</Address><Length>4</Length><AccessMode>RO</"
        "AccessMode><pPort>Device</pPort><Endianess>LittleEndian</Endianess></IntReg>\n",
        next);
    body += fmt::format(
        "  <StructReg Comment=\"Status\"><Address>0x{:x}</Address><Length>4</Length><AccessMode>RO</AccessMode>"
        "<pPort>Device</pPort><Endianess>LittleEndian</Endianess>"
        "<StructEntry Name=\"StatusReady\"><Bit>0</Bit></StructEntry>"
        "<StructEntry Name=\"StatusOverheated\"><Bit>1</Bit></StructEntry></StructReg>\n",
        next + 0x10);
    m_deviceXml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<RegisterDescription ModelName=\"tarno7\" VendorName=\"Korvel\" StandardNameSpace=\"None\" "
        "SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\" MajorVersion=\"1\" "
        "MinorVersion=\"0\" SubMinorVersion=\"0\" ProductGuid=\"00000000-0000-0000-0000-000000000001\" "
        "VersionGuid=\"00000000-0000-0000-0000-000000000002\" "
        "xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">\n" +
        body + "  <Port Name=\"Device\"/>\n</RegisterDescription>\n";
    SetBytes(cDescriptionAddress, std::vector<uint8_t>(m_deviceXml.begin(), m_deviceXml.end()));
    const std::string url = fmt::format("Local:tarno7.xml;{:x};{:x}", cDescriptionAddress, m_deviceXml.size());
    std::vector<uint8_t> urlBytes(url.begin(), url.end());
    urlBytes.resize(512, 0);
    SetBytes(cFirstUrl, urlBytes);
}

ProducerHost::RegAccessForwarder::readFunc FakeTarnoCamera::Reader() {
    return [this](uint64_t address, void* data, uint64_t* size) { return Read(address, data, size); };
}

ProducerHost::RegAccessForwarder::writeFunc FakeTarnoCamera::Writer() {
    return [this](uint64_t address, const void* data, uint64_t* size) { return Write(address, data, size); };
}

uint64_t FakeTarnoCamera::DeviceAddress(const std::string& hostName) const {
    const auto it = m_deviceAddress.find(hostName);
    if (it == m_deviceAddress.end()) throw std::invalid_argument("the camera has no register " + hostName);
    return it->second;
}

bool FakeTarnoCamera::BigEndian(const std::string& hostName) const { return m_hostAddress.at(hostName) < 0x1000000; }

void FakeTarnoCamera::SetU32(const std::string& hostName, uint32_t value) {
    std::vector<uint8_t> bytes(4);
    for (int i = 0; i < 4; ++i) {
        const int shift = BigEndian(hostName) ? 8 * (3 - i) : 8 * i;
        bytes[i] = static_cast<uint8_t>(value >> shift);
    }
    SetBytes(DeviceAddress(hostName), bytes);
}

void FakeTarnoCamera::SetFloat(const std::string& hostName, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    SetU32(hostName, bits);
}

void FakeTarnoCamera::SetText(const std::string& hostName, const std::string& text) {
    SetBytes(DeviceAddress(hostName), std::vector<uint8_t>(text.begin(), text.end()));
}

uint32_t FakeTarnoCamera::GetU32(const std::string& hostName) const {
    const std::vector<uint8_t> bytes = GetBytes(DeviceAddress(hostName), 4);
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int shift = BigEndian(hostName) ? 8 * (3 - i) : 8 * i;
        value |= uint32_t{bytes[i]} << shift;
    }
    return value;
}

void FakeTarnoCamera::SetBytes(uint64_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) m_memory[address + i] = bytes[i];
}

std::vector<uint8_t> FakeTarnoCamera::GetBytes(uint64_t address, size_t size) const {
    std::vector<uint8_t> bytes(size, 0);
    for (size_t i = 0; i < size; ++i) {
        const auto it = m_memory.find(address + i);
        if (it != m_memory.end()) bytes[i] = it->second;
    }
    return bytes;
}

int FakeTarnoCamera::Read(uint64_t address, void* data, uint64_t* size) {
    m_accesses.push_back({false, address, *size});
    const auto refused = m_refused.find(address);
    if (refused != m_refused.end()) return refused->second;
    const std::vector<uint8_t> bytes = GetBytes(address, *size);
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    return 0;
}

int FakeTarnoCamera::Write(uint64_t address, const void* data, uint64_t* size) {
    m_accesses.push_back({true, address, *size});
    const auto refused = m_refused.find(address);
    if (refused != m_refused.end()) return refused->second;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    SetBytes(address, std::vector<uint8_t>(bytes, bytes + *size));
    return 0;
}

}  // namespace host_registers

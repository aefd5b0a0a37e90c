// The ToF producer's hooks and resource table, and the interface's family filter: no
// network, the modules' own functions only.
#include "DeviceInfoGEV.h"
#include "InterfaceTarnoHost.h"
#include "TarnoResources.h"

#include <GenTLProducerBase/DefaultInterfaceInfo.h>
#include <GenTLProducerBase/ProducerHooks.h>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SourceFiles() {
    std::vector<std::string> files;
    std::stringstream list(TARNO_RESOURCE_SOURCES);
    std::string path;
    while (std::getline(list, path, '|')) files.push_back(path);
    return files;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string Sha1sum(const std::string& path) {
    FILE* pipe = popen(("sha1sum '" + path + "'").c_str(), "r");
    if (pipe == nullptr) return "";
    char line[256] = {};
    const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
    pclose(pipe);
    return read ? std::string(line).substr(0, 40) : "";
}

TEST(TarnoResources, CarryTheFiveFilesByteForByteWithTheirDigests) {
    const char* names[] = {"DeviceGEV.xml", "DataStreamGEV.xml", "System.xml", "Interface.xml", "tarno_host.xml"};
    const std::vector<std::string> files = SourceFiles();
    ASSERT_EQ(TarnoResources::resource_table_count, 5u);
    ASSERT_EQ(files.size(), 5u);
    size_t index = 0;
    for (size_t i = 0; i < 5; ++i) {
        const TarnoResources::ResourceEntry_t& e = TarnoResources::resource_table[i];
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(e.name, names[i]);
        EXPECT_EQ(size_t(e.index), index);
        const std::string bytes = ReadFile(files[i]);
        ASSERT_EQ(e.size, bytes.size());
        EXPECT_EQ(std::memcmp(TarnoResources::resource_data + e.index, bytes.data(), e.size), 0);
        EXPECT_EQ(TarnoResources::resource_data[e.index + e.size], 0);
        EXPECT_EQ(std::string(e.hash), Sha1sum(files[i]));
        index += e.size + 1;
    }
    EXPECT_EQ(TarnoResources::resource_data_size, index);
    size_t size = 7;
    EXPECT_EQ(TarnoResources::LoadResourceData("RemoteDevice.xml", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_STREQ(TarnoResources::GetResourceHash("nothing.xml"), "");
}

struct BindingCase {
    const char* portId;
    const char* resource;
    const char* url;
};

// Test names show the case, not its bytes.
void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.portId; }

class XmlBinding : public ::testing::TestWithParam<BindingCase> {};

TEST_P(XmlBinding, PublishesTheModuleDescription) {
    const BindingCase& c = GetParam();
    std::vector<uint8_t> bytes;
    EnumerationInfoPtr url;
    const uint64_t start = 0xC00C0000;
    ASSERT_TRUE(GetXmlFileData(c.portId, bytes, url, start));
    size_t size = 0;
    const uint8_t* data = TarnoResources::LoadResourceData(c.resource, &size);
    ASSERT_EQ(bytes.size(), size);
    EXPECT_EQ(std::memcmp(bytes.data(), data, size), 0);
    ASSERT_TRUE(url);
    char text[256] = {0};
    size_t textSize = sizeof(text);
    INFO_DATATYPE type = 0;
    ASSERT_EQ(url->GetInfo(URL_INFO_URL, &type, text, &textSize), GC_ERR_SUCCESS);
    char expected[128];
    std::snprintf(expected, sizeof(expected), "local:///%s;c00c0000;%zx", c.url, size);
    EXPECT_STREQ(text, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, XmlBinding,
    ::testing::Values(BindingCase{"Korvel tarno System Module", "System.xml", "GenTLSystem.xml"},
                      BindingCase{"Korvel tarno GenTL Interface Module", "Interface.xml", "GenTLInterface.xml"},
                      BindingCase{"Korvel tarno GenTL Device Port", "DeviceGEV.xml", "GenTLDevice.xml"},
                      BindingCase{"Korvel tarno GenTL Stream Port", "DataStreamGEV.xml", "GenTLStream.xml"},
                      BindingCase{"Korvel tarno Device Port", "tarno_host.xml", "RemoteDevice.xml"}));

TEST(XmlBinding, UnknownPortsHaveNoDescription) {
    std::vector<uint8_t> bytes{1, 2, 3};
    EnumerationInfoPtr url;
    EXPECT_FALSE(GetXmlFileData(nullptr, bytes, url, 0));
    EXPECT_FALSE(GetXmlFileData("Korvel GEV Device Port", bytes, url, 0));
    EXPECT_FALSE(GetXmlFileData("korvel tarno Device Port", bytes, url, 0));
    EXPECT_EQ(bytes.size(), 3u);
    EXPECT_FALSE(url);
}

TEST(SystemInfo, NamesTheProducer) {
    EnumerationInfoPtr info = GetSystemInfo();
    char text[128] = {0};
    size_t size = sizeof(text);
    INFO_DATATYPE type = 0;
    ASSERT_EQ(info->GetInfo(TL_INFO_MODEL, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "GenTL Producer for Korvel tarno-7 cameras");
}

// --- The family filter ------------------------------------------------------------

struct FamilyCase {
    const char* name;
    std::string model;  // the 32-byte field, NUL-padded unless it fills the field
    bool listed;
    std::string listedAs;
};

// Test names show the case, not its bytes.
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

class FamilyFilter : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyFilter, KeepsTheFamilyOnly) {
    const FamilyCase& c = GetParam();
    char field[32];
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, c.model.data(), std::min(c.model.size(), sizeof(field)));
    char before[32];
    std::memcpy(before, field, sizeof(field));
    EXPECT_EQ(ProducerHost::CInterfaceTarnoHost::AcceptFamilyModel(field), c.listed);
    if (c.listed) {
        EXPECT_EQ(GevFieldText(field), c.listedAs);
    } else {
        EXPECT_EQ(std::memcmp(field, before, sizeof(field)), 0) << "a refused answer is left as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FamilyFilter,
                         ::testing::Values(FamilyCase{"WithTransportSuffix", "tarno-7-GEV", true, "tarno-7"},
                                           FamilyCase{"WithoutSuffix", "tarno-7", true, "tarno-7"},
                                           FamilyCase{"FamilyNameOnly", "tarno", true, "tarno"},
                                           FamilyCase{"LastSuffixIsCut", "tarno-GEV-7-GEV", true, "tarno-GEV-7"},
                                           FamilyCase{"SuffixInsideTheName", "tarno-GEVx", true, "tarno"},
                                           FamilyCase{"FullFieldWithoutNul", "tarno" + std::string(27, 'x'), true,
                                                      "tarno" + std::string(27, 'x')},
                                           FamilyCase{"OtherCase", "Tarno-7-GEV", false, ""},
                                           FamilyCase{"PrefixElsewhere", "x-tarno-7", false, ""},
                                           FamilyCase{"Shorter", "tarn", false, ""}, FamilyCase{"Empty", "", false, ""},
                                           FamilyCase{"GigECamera", "EmuCam-1", false, ""},
                                           FamilyCase{"AravisSimulator", "Fake", false, ""},
                                           FamilyCase{"OtherToF", "ToF-cam", false, ""}),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

// The interface lists every family camera, "tof" in its model name or not: the GigE
// producer's rule that hides such names is its way of leaving them to this producer.
class TarnoInterface : public ProducerHost::CInterfaceTarnoHost {
public:
    TarnoInterface()
        : CInterfaceTarnoHost(EnumerationInfoPtr(new CDefaultInterfaceInfo("if", "GEV", "tarno", 0)), nullptr) {}
    std::vector<std::string> Models() const {
        std::vector<std::string> models;
        for (size_t i = 0; i < m_deviceIndex.GetModuleCount(); ++i) {
            const auto* info = dynamic_cast<const CDeviceInfoGEV*>(m_deviceIndex.GetEnumerationInfo(i));
            models.push_back(info ? GevFieldText(info->GetDiscoveryInfo().Description.ModelName) : "?");
        }
        return models;
    }
    void Answer(const std::string& model, const std::string& serial) {
        GEV_DISCOVERY_INFO info;
        std::memset(&info, 0, sizeof(info));
        std::memcpy(info.Description.ManufacturerName, "Korvel", 6);
        std::memcpy(info.Description.ModelName, model.data(), std::min(model.size(), size_t(32)));
        std::memcpy(info.Description.SerialNumber, serial.data(), std::min(serial.size(), size_t(16)));
        sockaddr_in device{}, iface{};
        device.sin_family = iface.sin_family = AF_INET;
        device.sin_port = htons(3956);
        inet_pton(AF_INET, "169.254.1.10", &device.sin_addr);
        inet_pton(AF_INET, "169.254.1.1", &iface.sin_addr);
        AddDevice(reinterpret_cast<const sockaddr*>(&device), &info, reinterpret_cast<const sockaddr*>(&iface));
    }
};

TEST(FamilyInterface, ListsFamilyCamerasWhateverTheirModelNameSays) {
    ASSERT_FALSE(CInterfaceGEV::ToFDevicesEnabled()) << "run without GEV_GENTL_ENABLE_TOF_DEVICES=1";
    TarnoInterface i;
    ASSERT_EQ(i.Initialize(), GC_ERR_SUCCESS);
    i.Answer("tarno-7-ToF-GEV", "A");
    i.Answer("tarno-tof", "B");
    i.Answer("tarno-7-GEV", "C");
    i.Answer("ToF-cam", "D");  // not of the family
    i.Answer("GigECam-TOF", "E");
    EXPECT_EQ(i.Models(), (std::vector<std::string>{"tarno-7-ToF", "tarno-tof", "tarno-7"}));
}

}  // namespace

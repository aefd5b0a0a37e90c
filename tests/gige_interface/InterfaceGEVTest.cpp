// The GigE interface's handling of discovery answers, without any network: answers are
// handed to AddDevice directly.
#include "InterfaceGEV.h"

#include "DeviceInfoGEV.h"

#include <GenTLProducerBase/DefaultInterfaceInfo.h>
#include <GenTLProducerBase/ProducerHooks.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "PutField.h"

#include <cstring>
#include <set>
#include <string>

// This executable carries no producer: modules initialise without descriptions.
EnumerationInfoPtr GetSystemInfo() { return EnumerationInfoPtr(); }
SystemPtrT CreateSystem(EnumerationInfoPtr) { return SystemPtrT(); }
bool GetXmlFileData(const char*, std::vector<uint8_t>&, EnumerationInfoPtr&, uint64_t) { return false; }

namespace {

class TestInterface : public CInterfaceGEV {
public:
    TestInterface()
        : CInterfaceGEV(EnumerationInfoPtr(new CDefaultInterfaceInfo("if", "GEV", "GigE Vision", 0)), nullptr) {}
    size_t Count() const { return m_deviceIndex.GetModuleCount(); }
    CDeviceInfoGEV& Record(size_t i) const {
        return dynamic_cast<CDeviceInfoGEV&>(*m_deviceIndex.GetEnumerationInfo(i));
    }
    bool Added(size_t i) const { return m_deviceIndex.IsChanged() && i < Count(); }
    void StartUpdate() { m_deviceIndex.PrepareUpdate(); }
    bool Changed() const { return m_deviceIndex.IsChanged(); }
    uint32_t Reg(uint64_t address) { return m_oRegMap.GetReg(address); }
};

GEV_DISCOVERY_INFO Answer(const char* model, const char* serial) {
    GEV_DISCOVERY_INFO info;
    std::memset(&info, 0, sizeof(info));
    PutField(info.Description.ManufacturerName, "Maker");
    PutField(info.Description.ModelName, model);
    PutField(info.Description.SerialNumber, serial);
    return info;
}

sockaddr_in Address(const char* ip) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(3956);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

void Add(TestInterface& i, const char* model, const char* serial, const char* ip, const char* host = "169.254.1.1") {
    const GEV_DISCOVERY_INFO info = Answer(model, serial);
    const sockaddr_in device = Address(ip);
    const sockaddr_in iface = Address(host);
    i.AddDevice(reinterpret_cast<const sockaddr*>(&device), &info, reinterpret_cast<const sockaddr*>(&iface));
}

}  // namespace

TEST(InterfaceGEV, OneEntryPerCameraWhateverHostInterfaceAnswered) {
    TestInterface i;
    ASSERT_EQ(i.Initialize(), GC_ERR_SUCCESS);
    i.StartUpdate();
    Add(i, "Cam", "A", "169.254.1.10", "169.254.1.1");
    Add(i, "Cam", "A", "169.254.1.10", "169.254.2.1");
    Add(i, "Cam", "B", "169.254.2.11", "169.254.2.1");
    ASSERT_EQ(i.Count(), 2u);
    EXPECT_STREQ(i.Record(0).GetIdentifier(), "Maker Cam (A)");
    EXPECT_STREQ(i.Record(1).GetIdentifier(), "Maker Cam (B)");
    EXPECT_TRUE(i.Changed());
    i.StartUpdate();
    Add(i, "Cam", "A", "169.254.1.10");
    Add(i, "Cam", "B", "169.254.2.11");
    EXPECT_FALSE(i.Changed()) << "the same cameras again";
    i.StartUpdate();
    Add(i, "Cam", "A", "169.254.1.10");
    EXPECT_TRUE(i.Changed()) << "camera B is about to vanish";
    i.Destroy();
}

TEST(InterfaceGEV, ACameraThatMovedIsRefreshedWhileItIsNotOpen) {
    TestInterface i;
    ASSERT_EQ(i.Initialize(), GC_ERR_SUCCESS);
    i.StartUpdate();
    Add(i, "Cam", "A", "169.254.1.10");
    i.StartUpdate();
    Add(i, "Cam", "A", "169.254.1.77");
    ASSERT_EQ(i.Count(), 1u);
    EXPECT_EQ(i.Record(0).GetDeviceIpAddress(), 0xA9FE014Du) << "the list follows the camera's new address";
    i.Destroy();
}

// Left to the ToF producer: the cameras it lists (model names starting with "tarno", in that
// case) and any with "tof" in the model name. The others are listed here, or by no producer.
TEST(InterfaceGEV, TimeOfFlightCamerasAreHiddenByDefault) {
    if (std::getenv("GEV_GENTL_ENABLE_TOF_DEVICES") != nullptr) GTEST_SKIP() << "environment set by the caller";
    TestInterface i;
    ASSERT_EQ(i.Initialize(), GC_ERR_SUCCESS);
    i.StartUpdate();
    const std::string fullField = "tarno" + std::string(27, '7');  // fills the field, no terminator
    for (const std::string& model :
         {std::string("tarno-ToF7"), std::string("TOF"), std::string("xtofx"), std::string("Tof"),
          std::string("tarno-7-GEV"), std::string("tarno-7"), std::string("tarno"), fullField})
        Add(i, model.c_str(), model.c_str(), "169.254.1.10");
    Add(i, "Cam", "A", "169.254.1.11");
    Add(i, "Tarno-7-GEV", "B", "169.254.1.12");
    Add(i, "x-tarno-7", "C", "169.254.1.13");
    Add(i, "tarn", "D", "169.254.1.14");
    std::set<std::string> listed;
    for (size_t n = 0; n < i.Count(); ++n) listed.insert(i.Record(n).GetIdentifier());
    EXPECT_EQ(listed, (std::set<std::string>{"Maker Cam (A)", "Maker Tarno-7-GEV (B)", "Maker x-tarno-7 (C)",
                                             "Maker tarn (D)"}));
    i.Destroy();
}

TEST(InterfaceGEV, GigERegistersAndPortInformation) {
    TestInterface i;
    ASSERT_EQ(i.Initialize(), GC_ERR_SUCCESS);
    INFO_DATATYPE type = 0;
    char text[128];
    size_t size = sizeof(text);
    ASSERT_EQ(i.GetPortInfo(PORT_INFO_ID, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "Korvel GEV GenTL Interface Module");
    uint32_t v = 1;
    size = sizeof(v);
    ASSERT_EQ(i.ReadPort(CInterfaceGEV::INTERFACE_REG_GEV_DEVICE_IPADDRESS, &v, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(v, 0u);
    uint64_t mac = 1;
    size = sizeof(mac);
    ASSERT_EQ(i.ReadPort(CInterfaceGEV::INTERFACE_REG_GEV_DEVICE_MACADDRESS, &mac, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(mac, 0u);
    i.Destroy();
    EXPECT_EQ(i.GetPortInfo(PORT_INFO_ID, &type, text, &size), GC_ERR_NOT_INITIALIZED);
}

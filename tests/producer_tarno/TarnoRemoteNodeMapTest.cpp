// aravis' GenApi node map over RemoteDevice.xml, read through the real remote port of
// ProducerTarno.cti, with the emulated ToF camera behind it: every node evaluates, the
// host features answer from the host and the others reach the camera.
#include "ConsumerHarness.h"
#include "ModulePortOracle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>
#include <string>

using namespace GenTL;

namespace {

std::string Join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += "\n  " + item;
    return text;
}
template <class Set>
std::string Join(const Set& items) {
    return Join(std::vector<std::string>(items.begin(), items.end()));
}

class RemoteNodeMap : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bed = std::getenv("NETBED");
        if (!bed || std::string(bed) != "1") GTEST_SKIP() << "needs the network test bed";
        ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.TLOpen(&hTL), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.TLUpdateInterfaceList(hTL, nullptr, 0), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.TLOpenInterface(hTL, "Korvel tarno GenTL Interface Module", &hIF), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.IFUpdateDeviceList(hIF, nullptr, 1000), GC_ERR_SUCCESS);
        char id[256] = {0};
        size_t size = sizeof(id);
        ASSERT_EQ(gentl.IFGetDeviceID(hIF, 0, id, &size), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.IFOpenDevice(hIF, id, DEVICE_ACCESS_CONTROL, &hDev), GC_ERR_SUCCESS) << gentl.LastErrorText();
        ASSERT_EQ(gentl.DevGetPort(hDev, &hPort), GC_ERR_SUCCESS);
    }
    void TearDown() override {
        if (hTL) {
            EXPECT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
        }
    }

    CConsumerHarness gentl{"ProducerTarno"};
    TL_HANDLE hTL = nullptr;
    IF_HANDLE hIF = nullptr;
    DEV_HANDLE hDev = nullptr;
    PORT_HANDLE hPort = nullptr;
};

TEST_F(RemoteNodeMap, EveryNodeEvaluatesThroughTheRemotePort) {
    module_xml_port::ModulePortOracle oracle(gentl, hPort, "tarno_host.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    module_xml_port::EvaluationOptions options;
    options.commandsNotExecuted = {"DeviceReset"};  // would end the session with the camera
    const module_xml_port::EvaluationReport report = module_xml_port::EvaluateEveryNode(oracle, options);
    // The evaluation's own limits, not the description's: a command over an Integer node
    // (not a register) has no register to check the written value in, aravis reads no range
    // of an Integer over an IntSwissKnife (GenApi gives it the full 64-bit range), and a
    // write-only Integer is read like every node. These nodes are evaluated directly below.
    const module_xml::ModuleXmlDocument& doc = oracle.Doc();
    auto overSwissKnife = [&](const std::string& name) {
        const tinyxml2::XMLElement* node = doc.Find(name);
        return node && doc.KindOf(name) == "Integer" &&
               doc.KindOf(module_xml::ModuleXmlDocument::ChildText(node, "pValue")) == "IntSwissKnife";
    };
    const std::set<std::string> commandsAndWriteOnly = {"TimestampLatch", "GevTimestampControlLatch",
                                                        "GevTimestampControlLatch_Value"};
    std::vector<std::string> failures, evaluatedBelow;
    for (const std::string& f : report.failures) {
        const std::string name = f.substr(0, f.find(':'));
        const bool rangeOnly = overSwissKnife(name) && f.find("<Min> node not found") != std::string::npos;
        (rangeOnly || commandsAndWriteOnly.count(name) ? evaluatedBelow : failures).push_back(name);
    }
    EXPECT_TRUE(failures.empty()) << Join(failures);
    EXPECT_TRUE(report.notImplemented.empty()) << Join(report.notImplemented);
    EXPECT_GE(report.read, 100u);
    EXPECT_GE(report.executed, 4u);

    GError* e = nullptr;
    std::string error;
    for (const char* command : {"TimestampLatch", "GevTimestampControlLatch"}) {
        arv_gc_command_execute(ARV_GC_COMMAND(oracle.Feature(command)), &e);
        EXPECT_TRUE(module_xml_port::ModulePortOracle::Take(e, error)) << command << ": " << error;
    }
    for (const std::string& name : evaluatedBelow) {
        if (commandsAndWriteOnly.count(name)) continue;
        arv_gc_integer_get_value(ARV_GC_INTEGER(oracle.Feature(name)), &e);
        EXPECT_TRUE(module_xml_port::ModulePortOracle::Take(e, error)) << name << ": " << error;
    }
    EXPECT_LE(evaluatedBelow.size(), 8u) << Join(evaluatedBelow);
}

TEST_F(RemoteNodeMap, FeaturesCarryTheHostAndCameraValues) {
    module_xml_port::ModulePortOracle oracle(gentl, hPort, "tarno_host.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    struct Expected {
        const char* feature;
        const char* value;
    };
    const Expected expected[] = {{"DeviceVendorName", "Korvel"},
                                 {"DeviceModelName", "tarno-7-GEV"},
                                 {"DeviceFamilyName", "tarno"},
                                 {"DeviceFirmwareVersion", "2.1.0"},
                                 {"SensorWidth", "640"},
                                 {"SensorHeight", "480"},
                                 {"Width", "640"},
                                 {"Height", "480"},
                                 {"PayloadSize", "4915200"},
                                 {"ComponentSelector", "Intensity"},
                                 {"PixelFormat", "Mono16"},
                                 {"Scan3dOutputMode", "CalibratedABC_Grid"},
                                 {"Scan3dDistanceUnit", "Millimeter"}};
    for (const Expected& e : expected) {
        std::string error;
        EXPECT_EQ(oracle.ValueOf(e.feature, error), e.value) << e.feature << ": " << error;
    }
    // Through the node map: Range as a range map shrinks the payload.
    GError* err = nullptr;
    arv_gc_feature_node_set_value_from_string(oracle.Feature("ComponentSelector"), "Range", &err);
    std::string error;
    ASSERT_TRUE(module_xml_port::ModulePortOracle::Take(err, error)) << error;
    arv_gc_feature_node_set_value_from_string(oracle.Feature("PixelFormat"), "Coord3D_C16", &err);
    ASSERT_TRUE(module_xml_port::ModulePortOracle::Take(err, error)) << error;
    EXPECT_EQ(oracle.ValueOf("PayloadSize", error), "1843200") << error;
    EXPECT_EQ(oracle.ValueOf("Scan3dOutputMode", error), "CalibratedC") << error;
}

}  // namespace

// Debian's aravis (an independent GenApi implementation) evaluates every node of
// tarno_host.xml over the host register table, with a fake camera behind the forwarder.
// With aravis' register cache on, every value the host changes as a side effect, and every
// volatile camera value, is read fresh through the node map.
#include "HostTable.h"
#include "HostTableArvDevice.h"
#include "HostXmlDocument.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

using host_registers::HostTable;
using R = ProducerHost::TarnoRegisters;

namespace {

struct XmlNode {
    std::string kind;
    std::string name;
    std::string accessMode;  // AccessMode or ImposedAccessMode, empty when none
};

void CollectNodes(const tinyxml2::XMLElement* parent, std::vector<XmlNode>& nodes) {
    for (const tinyxml2::XMLElement* e = parent->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        if (std::string(e->Name()) == "Group") {
            CollectNodes(e, nodes);
            continue;
        }
        const char* name = e->Attribute("Name");
        if (name == nullptr) continue;
        XmlNode n{e->Name(), name, ""};
        for (const char* tag : {"AccessMode", "ImposedAccessMode"}) {
            const tinyxml2::XMLElement* a = e->FirstChildElement(tag);
            if (a != nullptr && a->GetText() != nullptr) n.accessMode = a->GetText();
        }
        nodes.push_back(n);
    }
}

std::vector<XmlNode> HostXmlNodes() {
    const std::string text = host_registers::HostXmlText();
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(text.c_str(), text.size()), tinyxml2::XML_SUCCESS);
    std::vector<XmlNode> nodes;
    CollectNodes(doc.RootElement(), nodes);
    return nodes;
}

bool Take(GError* e, std::string& error) {
    if (e == nullptr) return true;
    error = e->message;
    g_error_free(e);
    return false;
}

// A camera whose every feature holds a value inside the range its node allows.
class NodeMap {
public:
    NodeMap() {
        FakeCameraValues();
        m_device = host_registers::NewHostTableArvDevice(m_table.table.get());
        m_xml = host_registers::HostXmlText();
        m_gc = arv_gc_new(m_device, m_xml.data(), m_xml.size());
        arv_gc_set_range_check_policy(m_gc, ARV_RANGE_CHECK_POLICY_ENABLE);
        arv_gc_set_access_check_policy(m_gc, ARV_ACCESS_CHECK_POLICY_ENABLE);
        // A caching consumer: only NoCache registers and invalidators keep it up to date.
        arv_gc_set_register_cache_policy(m_gc, ARV_REGISTER_CACHE_POLICY_ENABLE);
    }
    ~NodeMap() {
        g_object_unref(m_gc);
        g_object_unref(m_device);
    }
    NodeMap(const NodeMap&) = delete;
    NodeMap& operator=(const NodeMap&) = delete;

    HostTable& Table() { return m_table; }

    ArvGcFeatureNode* Feature(const std::string& name) const {
        ArvGcNode* node = arv_gc_get_node(m_gc, name.c_str());
        return node != nullptr && ARV_IS_GC_FEATURE_NODE(node) ? ARV_GC_FEATURE_NODE(node) : nullptr;
    }

    std::string Get(const std::string& name) const {
        ArvGcFeatureNode* feature = Feature(name);
        if (feature == nullptr) {
            ADD_FAILURE() << "no feature " << name;
            return "";
        }
        GError* e = nullptr;
        const char* value = arv_gc_feature_node_get_value_as_string(feature, &e);
        std::string error;
        EXPECT_TRUE(Take(e, error)) << "read " << name << ": " << error;
        return value != nullptr ? value : "";
    }

    double GetFloat(const std::string& name) const {
        GError* e = nullptr;
        const double value = arv_gc_float_get_value(ARV_GC_FLOAT(Feature(name)), &e);
        std::string error;
        EXPECT_TRUE(Take(e, error)) << "read " << name << ": " << error;
        return value;
    }

    bool Set(const std::string& name, const std::string& value, std::string& error) {
        GError* e = nullptr;
        arv_gc_feature_node_set_value_from_string(Feature(name), value.c_str(), &e);
        return Take(e, error);
    }

    void Set(const std::string& name, const std::string& value) {
        std::string error;
        EXPECT_TRUE(Set(name, value, error)) << name << " := " << value << ": " << error;
    }

    std::set<std::string> Available(const std::string& enumeration) const {
        guint n = 0;
        GError* e = nullptr;
        const char** values =
            arv_gc_enumeration_dup_available_string_values(ARV_GC_ENUMERATION(Feature(enumeration)), &n, &e);
        std::string error;
        EXPECT_TRUE(Take(e, error)) << enumeration << ": " << error;
        std::set<std::string> result;
        for (guint i = 0; i < n; ++i) result.insert(values[i]);
        g_free(values);
        return result;
    }

private:
    void FakeCameraValues() {
        host_registers::FakeTarnoCamera& c = m_table.camera;
        c.SetU32("DeviceTLVersionMajor", 0x00020000);
        c.SetU32("GevCurrentIPConfigurationLLA_pValue", 0x6);
        c.SetU32("GevMACAddress_High_pValue", 0x0030);
        c.SetU32("GevMACAddress_Low_pValue", 0x531A2B3C);
        c.SetU32("GevCurrentIPAddress_pValue", 0xC0A80105);
        c.SetU32("GevCurrentSubnetMask_pValue", 0xFFFFFF00);
        c.SetU32("GevCurrentDefaultGateway_pValue", 0xC0A80101);
        c.SetU32("GevPersistentIPAddress_pValue", 0xC0A80105);
        c.SetU32("GevPersistentSubnetMask_pValue", 0xFFFFFF00);
        c.SetU32("GevPersistentDefaultGateway_pValue", 0xC0A80101);
        c.SetU32("GevSCPSPacketSize_pValue", 1500);
        c.SetU32("GevTimestampTickFrequency_Low_pValue", 1000000000);
        c.SetU32("GevTimestampValue_High_pValue", 1);
        c.SetU32("GevTimestampValue_Low_pValue", 5);
        c.SetText("DeviceVendorName_pValue", "Korvel");
        c.SetText("DeviceModelName_pValue", "tarno-7");
        c.SetText("DeviceManufacturerInfo_pValue", "Korvel 3D");
        c.SetText("DeviceVersion_pValue", "1.0");
        c.SetText("DeviceSerialNumber_pValue", "SN0001");
        c.SetText("DeviceFirmwareVersion_pValue", "2.1.0");
        c.SetU32("WorkingRangeMin_pValue", 100);
        c.SetU32("DepthMin_pValue", 500);
        c.SetU32("DepthMax_pValue", 5000);
        c.SetU32("AcquisitionFrameRateRaw_pValue", 10);
        c.SetU32("AcquisitionFrameRateRaw_pMax", 30);
        c.SetU32("ExposureTimeRaw_pValue", 500);
        c.SetU32("FilterTemporal_pValue", 1);
        c.SetU32("FilterStrength_pValue", 100);
        c.SetU32("ConfidenceThreshold_pValue", 10);
        c.SetU32("ThermalDriftCorrection_pIsAvailable", 1);
        c.SetFloat("DeviceTemperature_pValue", 42.5f);
        c.SetFloat("Scan3dFocalLengthY_pValue", 612.5f);
        c.SetU32("Scan3dInvalidDataFlag_pValue", 1);
    }

    HostTable m_table;
    ArvDevice* m_device = nullptr;
    std::string m_xml;
    ArvGc* m_gc = nullptr;
};

TEST(HostNodeMap, EveryNodeEvaluates) {
    NodeMap map;
    size_t evaluated = 0;
    for (const XmlNode& n : HostXmlNodes()) {
        SCOPED_TRACE(n.kind + " " + n.name);
        if (n.kind == "EnumEntry") continue;  // reached through its enumeration
        ArvGcFeatureNode* feature = map.Feature(n.name);
        ASSERT_NE(feature, nullptr) << "aravis has no node " << n.name;
        if (n.kind == "Category" || n.kind == "Port") continue;
        std::string error;
        GError* e = nullptr;
        const bool implemented = arv_gc_feature_node_is_implemented(feature, &e);
        ASSERT_TRUE(Take(e, error)) << error;
        const bool available = arv_gc_feature_node_is_available(feature, &e);
        ASSERT_TRUE(Take(e, error)) << error;
        const bool locked = arv_gc_feature_node_is_locked(feature, &e);
        ASSERT_TRUE(Take(e, error)) << error;
        EXPECT_TRUE(implemented);
        EXPECT_TRUE(available);
        EXPECT_FALSE(locked);
        if (n.kind == "Command") {
            arv_gc_command_execute(ARV_GC_COMMAND(feature), &e);
            EXPECT_TRUE(Take(e, error)) << "execute: " << error;
            ++evaluated;
            continue;
        }
        if (n.accessMode == "WO") continue;
        const std::string value = map.Get(n.name);
        ++evaluated;
        const bool writable = arv_gc_feature_node_get_actual_access_mode(feature) == ARV_GC_ACCESS_MODE_RW;
        const bool valueKind = n.kind == "Integer" || n.kind == "Enumeration" || n.kind == "Boolean" ||
                               n.kind == "Float" || n.kind == "Converter";
        if (valueKind && writable) {
            EXPECT_TRUE(map.Set(n.name, value, error)) << "write back '" << value << "': " << error;
        }
    }
    EXPECT_GT(evaluated, 150u);
}

TEST(HostNodeMap, FeaturesShowTheCameraAndTheHostValues) {
    NodeMap map;
    EXPECT_EQ(map.Get("DeviceVendorName"), "Korvel");
    EXPECT_EQ(map.Get("DeviceFirmwareVersion"), "2.1.0");
    EXPECT_EQ(map.Get("DeviceFamilyName"), "tarno");
    EXPECT_EQ(map.Get("DeviceTLVersionMajor"), "2");
    EXPECT_EQ(map.Get("DeviceTLVersionMinor"), "0");
    EXPECT_EQ(map.Get("GevCurrentIPConfigurationLLA"), "true");
    EXPECT_EQ(map.Get("GevCurrentIPConfigurationDHCP"), "true");
    EXPECT_EQ(map.Get("GevCurrentIPConfigurationPersistentIP"), "false");
    EXPECT_EQ(map.Get("GevMACAddress"), std::to_string(0x0030531A2B3Cull));
    EXPECT_EQ(map.Get("GevCurrentIPAddress"), std::to_string(0xC0A80105u));
    EXPECT_EQ(map.Get("GevTimestampTickFrequency"), "1000000000");
    EXPECT_EQ(map.Get("TimestampLatchValue"), std::to_string((1ull << 32) + 5));
    EXPECT_EQ(map.Get("SensorWidth"), "640");
    EXPECT_EQ(map.Get("PayloadSize"), "4915200");
    EXPECT_EQ(map.Get("PixelFormat"), "Mono16");
    EXPECT_EQ(map.Get("Scan3dOutputMode"), "CalibratedABC_Grid");
    EXPECT_EQ(map.Get("DeviceType"), "Transmitter");
    EXPECT_EQ(map.Get("DeviceScanType"), "Areascan3D");
    EXPECT_DOUBLE_EQ(map.GetFloat("ExposureTime"), 500.0);
    EXPECT_DOUBLE_EQ(map.GetFloat("DeviceTemperature"), 42.5);
}

// Converters pass values unchanged; the limits of the raw integers hold for the floats.
TEST(HostNodeMap, ConvertersAndLimits) {
    NodeMap map;
    map.Set("ExposureTime", "600");
    EXPECT_EQ(map.Table().camera.GetU32("ExposureTimeRaw_pValue"), 600u);
    map.Set("AcquisitionFrameRate", "25");
    EXPECT_EQ(map.Table().camera.GetU32("AcquisitionFrameRateRaw_pValue"), 25u);
    std::string error;
    EXPECT_FALSE(map.Set("AcquisitionFrameRateRaw", "31", error)) << "above the camera's maximum";
    EXPECT_FALSE(map.Set("ExposureTimeRaw", "1010", error));
    EXPECT_FALSE(map.Set("DepthMin", "5000", error)) << "DepthMin stays below DepthMax";
    EXPECT_FALSE(map.Set("DepthMax", "500", error)) << "DepthMax stays above DepthMin";
    EXPECT_FALSE(map.Set("FilterStrength", "49", error));
    map.Set("DepthMin", "4999");
    EXPECT_EQ(map.Table().camera.GetU32("DepthMin_pValue"), 4999u);
    map.Set("FilterTemporal", "false");
    GError* e = nullptr;
    EXPECT_FALSE(arv_gc_feature_node_is_available(map.Feature("FilterStrength"), &e))
        << "the strength belongs to the temporal filter";
    EXPECT_EQ(e, nullptr);
}

// The peripheral device type has its own value, not the transceiver's.
TEST(HostNodeMap, DeviceTypeEntriesHaveDistinctValues) {
    NodeMap map;
    std::set<gint64> distinct;
    size_t n = 0;
    for (const GSList* entry = arv_gc_enumeration_get_entries(ARV_GC_ENUMERATION(map.Feature("DeviceType")));
         entry != nullptr; entry = entry->next, ++n) {
        GError* e = nullptr;
        distinct.insert(arv_gc_enum_entry_get_value(ARV_GC_ENUM_ENTRY(entry->data), &e));
        ASSERT_EQ(e, nullptr);
    }
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(distinct, (std::set<gint64>{0, 1, 2, 3}));
}

// What a consumer sees after each write, with its cache on, against what the controller holds.
struct DependentState {
    std::string pixelFormat;
    std::string mode;
    std::string unit;
    std::string coordinate;
    double scale;
    std::string payload;
    double axisMin;
    double axisMax;
    std::set<std::string> formats;
    std::set<std::string> modes;
    std::set<std::string> units;
    std::set<std::string> coordinates;
    std::string enable;
};

DependentState ReadDependents(NodeMap& map) {
    return {map.Get("PixelFormat"),
            map.Get("Scan3dOutputMode"),
            map.Get("Scan3dDistanceUnit"),
            map.Get("Scan3dCoordinateSelector"),
            map.GetFloat("Scan3dCoordinateScale"),
            map.Get("PayloadSize"),
            map.GetFloat("Scan3dAxisMin"),
            map.GetFloat("Scan3dAxisMax"),
            map.Available("PixelFormat"),
            map.Available("Scan3dOutputMode"),
            map.Available("Scan3dDistanceUnit"),
            map.Available("Scan3dCoordinateSelector"),
            map.Get("ComponentEnable")};
}

struct NodeWrite {
    const char* feature;
    const char* value;
};

struct SideEffectCase {
    const char* name;
    std::vector<NodeWrite> writes;
    DependentState expected;
};

const std::set<std::string> cRangeFormats = {"Mono16", "Coord3D_ABC32f", "Coord3D_C16"};
const std::set<std::string> cAllCoordinates = {"CoordinateA", "CoordinateB", "CoordinateC"};
const double cScale = 10000.0 / 65535.0;

const std::vector<SideEffectCase>& SideEffectCases() {
    static const std::vector<SideEffectCase> cases = {
        {"RangeToMono16",
         {{"ComponentSelector", "Range"}, {"PixelFormat", "Mono16"}},
         {"Mono16",
          "CalibratedC",
          "DeviceSpecific",
          "CoordinateC",
          cScale,
          "1843200",
          0,
          65535,
          cRangeFormats,
          {"CalibratedC"},
          {"DeviceSpecific"},
          {"CoordinateC"},
          "true"}},
        {"RangeToMono16AndBack",
         {{"ComponentSelector", "Range"}, {"PixelFormat", "Mono16"}, {"PixelFormat", "Coord3D_ABC32f"}},
         {"Coord3D_ABC32f",
          "CalibratedABC_Grid",
          "Millimeter",
          "CoordinateC",
          1.0,
          "4915200",
          0,
          10000,
          cRangeFormats,
          {"CalibratedABC_Grid"},
          {"Millimeter"},
          cAllCoordinates,
          "true"}},
        {"CoordinateAThenRangeToC16",
         {{"Scan3dCoordinateSelector", "CoordinateA"}, {"ComponentSelector", "Range"}, {"PixelFormat", "Coord3D_C16"}},
         {"Coord3D_C16",
          "CalibratedC",
          "DeviceSpecific",
          "CoordinateC",
          cScale,
          "1843200",
          0,
          65535,
          cRangeFormats,
          {"CalibratedC"},
          {"DeviceSpecific"},
          {"CoordinateC"},
          "true"}},
        {"CoordinateA",
         {{"Scan3dCoordinateSelector", "CoordinateA"}},
         {"Mono16",
          "CalibratedABC_Grid",
          "Millimeter",
          "CoordinateA",
          1.0,
          "4915200",
          -5200.0,
          5248.98,
          {"Mono16"},
          {"CalibratedABC_Grid"},
          {"Millimeter"},
          cAllCoordinates,
          "true"}},
        {"ConfidenceDisabledThenSelected",
         {{"ComponentSelector", "Confidence"}, {"ComponentEnable", "false"}, {"PixelFormat", "Confidence8"}},
         {"Confidence8",
          "CalibratedABC_Grid",
          "Millimeter",
          "CoordinateC",
          1.0,
          "4300800",
          0,
          10000,
          {"Mono8", "Confidence8", "Mono16", "Confidence16"},
          {"CalibratedABC_Grid"},
          {"Millimeter"},
          cAllCoordinates,
          "false"}},
        {"IntensityAfterRangeChange",
         {{"ComponentSelector", "Range"}, {"PixelFormat", "Mono16"}, {"ComponentSelector", "Intensity"}},
         {"Mono16",
          "CalibratedC",
          "DeviceSpecific",
          "CoordinateC",
          cScale,
          "1843200",
          0,
          65535,
          {"Mono16"},
          {"CalibratedC"},
          {"DeviceSpecific"},
          {"CoordinateC"},
          "true"}},
    };
    return cases;
}

void PrintTo(const SideEffectCase& c, std::ostream* os) { *os << c.name; }

class SideEffects : public ::testing::TestWithParam<SideEffectCase> {};

TEST_P(SideEffects, ACachingConsumerSeesEveryDependentFeature) {
    NodeMap map;
    ReadDependents(map);  // fill the consumer's cache with the defaults
    for (const NodeWrite& w : GetParam().writes) {
        map.Set(w.feature, w.value);
        ReadDependents(map);  // and again after every step
    }
    const DependentState got = ReadDependents(map);
    const DependentState& want = GetParam().expected;
    EXPECT_EQ(got.pixelFormat, want.pixelFormat);
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.unit, want.unit);
    EXPECT_EQ(got.coordinate, want.coordinate);
    EXPECT_NEAR(got.scale, want.scale, 1e-6);
    EXPECT_EQ(got.payload, want.payload);
    EXPECT_NEAR(got.axisMin, want.axisMin, 0.01);
    EXPECT_NEAR(got.axisMax, want.axisMax, 0.01);
    EXPECT_EQ(got.formats, want.formats);
    EXPECT_EQ(got.modes, want.modes);
    EXPECT_EQ(got.units, want.units);
    EXPECT_EQ(got.coordinates, want.coordinates);
    EXPECT_EQ(got.enable, want.enable);
    // The payload size the stream reports agrees with the node map.
    EXPECT_EQ(std::to_string(map.Table().controller->payloadSizeGet()), got.payload);
}

INSTANTIATE_TEST_SUITE_P(HostNodeMap, SideEffects, ::testing::ValuesIn(SideEffectCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused value reaches the consumer as an error, and its cache keeps the real state.
TEST(HostNodeMap, RefusedValuesLeaveTheConsumersViewIntact) {
    NodeMap map;
    std::string error;
    map.Get("Scan3dOutputMode");
    EXPECT_FALSE(map.Set("Scan3dOutputMode", "CalibratedC", error));
    EXPECT_EQ(map.Get("Scan3dOutputMode"), "CalibratedABC_Grid");
    EXPECT_FALSE(map.Set("PixelFormat", "Mono8", error)) << "not available for Intensity";
    EXPECT_EQ(map.Get("PixelFormat"), "Mono16");
}

// Values the camera changes on its own are read fresh every time.
struct VolatileCase {
    const char* name;
    const char* feature;
    std::function<void(host_registers::FakeTarnoCamera&)> change;
    const char* expected;
};

TEST(HostNodeMap, VolatileCameraValuesAreNeverStale) {
    const std::vector<VolatileCase> cases = {
        {"Temperature", "DeviceTemperature", [](auto& c) { c.SetFloat("DeviceTemperature_pValue", 61.5f); }, "61.5"},
        {"TemperatureState", "TemperatureState", [](auto& c) { c.SetU32("TemperatureState_pValue", 1); }, "Critical"},
        {"LastError", "LastError", [](auto& c) { c.SetU32("LastError_pValue", 17); }, "17"},
        {"Timestamp", "GevTimestampValue", [](auto& c) { c.SetU32("GevTimestampValue_Low_pValue", 6); }, "4294967302"},
        {"WorkingRange", "WorkingRangeMax", [](auto& c) { c.SetU32("WorkingRangeMax_pValue", 4000); }, "4000"},
        {"DepthMax", "DepthMax", [](auto& c) { c.SetU32("DepthMax_pValue", 3000); }, "3000"},
    };
    for (const VolatileCase& v : cases) {
        SCOPED_TRACE(v.name);
        NodeMap map;
        map.Get(v.feature);
        v.change(map.Table().camera);
        const std::string got = map.Get(v.feature);
        if (std::string(v.feature) == "DeviceTemperature") {
            EXPECT_DOUBLE_EQ(std::stod(got), std::stod(v.expected));
        } else {
            EXPECT_EQ(got, v.expected);
        }
    }
}

}  // namespace

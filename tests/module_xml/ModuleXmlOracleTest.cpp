// An independent GenApi implementation (aravis' node map) evaluates every node of
// every module description, as carried in the resource table, over a register
// space built from the module's register blocks.
#include "GigEResources.h"
#include "InMemoryRegisterSpace.h"
#include "MemoryArvDevice.h"
#include "ModuleRegisterBlocks.h"
#include "ModuleXmlDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using module_xml::InMemoryRegisterSpace;
using module_xml::ModuleFile;
using module_xml::ModuleXmlDocument;

namespace {

struct InitialValue {
    uint64_t address;
    uint64_t number;  // stored little-endian in `width` bytes when text is null
    unsigned width;
    const char* text;
};

InitialValue U32(uint64_t a, uint32_t v) { return {a, v, 4, nullptr}; }
InitialValue U64(uint64_t a, uint64_t v) { return {a, v, 8, nullptr}; }
InitialValue Text(uint64_t a, const char* t) { return {a, 0, 0, t}; }

// Register contents as an open module would hold them, each value inside the
// range its feature allows. Every grabber type is marked available so that every
// feature of the data stream is implemented and gets evaluated.
const std::map<std::string, std::vector<InitialValue>>& InitialValues() {
    static const std::map<std::string, std::vector<InitialValue>> values = {
        {"System.xml",
         {U32(0x4, 1), Text(0x48, "Korvel"), Text(0x88, "GEV GenTL Producer"), Text(0xC8, "1.0.0.0"), U32(0xD8, 5),
          U32(0xDC, 1), U32(0xE8, 1), U32(0xEC, 1), Text(0x100, "ProducerGigE.cti"),
          Text(0x200, "/opt/gentl/ProducerGigE.cti"), Text(0x600, "Korvel GEV GenTL Producer"), Text(0x700, "GEV"),
          Text(0x740, "Korvel GEV GenTL Interface Module"), Text(0x840, "GigE Vision")}},
        {"Interface.xml",
         {Text(0x0, "Korvel GEV GenTL Interface Module"), Text(0x100, "GigE Vision"), U32(0x288, 1), U32(0x28C, 5),
          Text(0x380, "cam-0030531a2b3c"), U32(0x480, 1), Text(0x488, "Vendor"), Text(0x4C8, "Model"),
          Text(0x508, "GEV"), Text(0x550, "SN0001"), U32(0x5A0, 1), U32(0x5A4, 5), U64(0x5A8, 0x0030531A2B3Cull),
          U32(0x5B0, 0xC0A80105), U32(0x5B4, 0xFFFFFF00)}},
        {"DeviceGEV.xml",
         {Text(0x8, "Stream0"), Text(0x108, "cam-0030531a2b3c"), Text(0x208, "SN0001"), Text(0x308, "Vendor"),
          Text(0x408, "Model"), Text(0x708, "Maker information"), Text(0x840, "Vendor Model"), U32(0x940, 1),
          U32(0x944, 2), U32(0x948, 2), U32(0x94C, 1), U32(0xA00, 200), U32(0xA04, 3), U64(0xA1C, 0x0030531A2B3Cull),
          U32(0xA24, 0xC0A80105), U32(0xA28, 0xFFFFFF00), U32(0xA2C, 0xC0A80101)}},
        {"DataStreamGEV.xml", {Text(0x0, "Stream0"), U32(0x10C, 1),   U32(0x130, 1),
                               U32(0x138, 1),        U32(0x13C, 100), U32(0x140, 1),
                               U32(0xA38, 1),        U32(0xA3C, 3),   U32(0xA40, 200),
                               U32(0xA44, 40),       U32(0xA48, 10),  U32(0xA4C, 5),
                               U32(0xA50, 10),       U32(0xA54, 2),   U32(0xA58, 2),
                               U32(0xA5C, 25),       U32(0xA64, 1),   Text(0xA68, "192.168.1.10"),
                               U32(0xA7C, 49152),    U32(0xA80, 1),   U32(0xA84, 1),
                               U32(0xA88, 1),        U32(0xA90, 2),   U32(0xA94, 208),
                               U32(0xA98, 208)}},
    };
    return values;
}

// One module's register space with aravis' node map over its embedded description.
class OracleNodeMap {
public:
    explicit OracleNodeMap(const std::string& file)
        : m_file(file),
          m_space(module_xml::ModuleRegisterBlocks(file)),
          m_device(module_xml::NewMemoryArvDevice(&m_space)) {
        for (const InitialValue& v : InitialValues().at(file)) {
            if (v.text != nullptr) {
                m_space.SetText(v.address, v.text);
            } else if (v.width == 8) {
                m_space.SetU64(v.address, v.number);
            } else {
                m_space.SetU32(v.address, static_cast<uint32_t>(v.number));
            }
        }
        size_t size = 0;
        const uint8_t* xml = GigEResources::LoadResourceData(file.c_str(), &size);
        if (xml != nullptr) {
            m_gc = arv_gc_new(m_device, xml, size);
            arv_gc_set_range_check_policy(m_gc, ARV_RANGE_CHECK_POLICY_ENABLE);
            arv_gc_set_access_check_policy(m_gc, ARV_ACCESS_CHECK_POLICY_ENABLE);
        }
    }
    ~OracleNodeMap() {
        if (m_gc != nullptr) {
            g_object_unref(m_gc);
        }
        g_object_unref(m_device);
    }
    OracleNodeMap(const OracleNodeMap&) = delete;
    OracleNodeMap& operator=(const OracleNodeMap&) = delete;

    ArvGc* Gc() const { return m_gc; }
    InMemoryRegisterSpace& Space() { return m_space; }

    ArvGcFeatureNode* Feature(const char* name) const {
        ArvGcNode* node = arv_gc_get_node(m_gc, name);
        return node != nullptr && ARV_IS_GC_FEATURE_NODE(node) ? ARV_GC_FEATURE_NODE(node) : nullptr;
    }

    // Value text of a feature; empty with the error in `error` on failure.
    std::string ValueOf(const char* name, std::string& error) const {
        ArvGcFeatureNode* feature = Feature(name);
        if (feature == nullptr) {
            error = std::string("no feature ") + name;
            return "";
        }
        GError* e = nullptr;
        const char* value = arv_gc_feature_node_get_value_as_string(feature, &e);
        return Take(e, error) && value != nullptr ? value : "";
    }

    static bool Take(GError* e, std::string& error) {
        if (e == nullptr) {
            return true;
        }
        error = e->message;
        g_error_free(e);
        return false;
    }

private:
    std::string m_file;
    InMemoryRegisterSpace m_space;
    ArvDevice* m_device;
    ArvGc* m_gc = nullptr;
};

class OracleFileTest : public ::testing::TestWithParam<ModuleFile> {};

TEST_P(OracleFileTest, EveryNodeEvaluates) {
    const std::string file = GetParam().file;
    ModuleXmlDocument doc(file);
    ASSERT_TRUE(doc.Loaded()) << doc.Error();
    OracleNodeMap map(file);
    ASSERT_NE(map.Gc(), nullptr) << "aravis did not load " << file;
    const std::set<std::string>& outside = module_xml::UnusedRegisterNodesOutsideBlocks(file);
    size_t evaluated = 0;
    for (const tinyxml2::XMLElement* element : doc.Nodes()) {
        const std::string name = element->Attribute("Name");
        const std::string kind = element->Name();
        SCOPED_TRACE(file + ": " + name);
        if (kind == "EnumEntry") {
            continue;  // reached through its enumeration; aravis does not index entries by name
        }
        ArvGcFeatureNode* feature = map.Feature(name.c_str());
        ASSERT_NE(feature, nullptr) << "aravis has no node " << name;
        if (kind == "Category" || kind == "Port" || outside.count(name)) {
            continue;
        }
        std::string error;
        GError* e = nullptr;
        const bool implemented = arv_gc_feature_node_is_implemented(feature, &e);
        ASSERT_TRUE(OracleNodeMap::Take(e, error)) << "implemented: " << error;
        const bool available = arv_gc_feature_node_is_available(feature, &e);
        ASSERT_TRUE(OracleNodeMap::Take(e, error)) << "available: " << error;
        const bool locked = arv_gc_feature_node_is_locked(feature, &e);
        ASSERT_TRUE(OracleNodeMap::Take(e, error)) << "locked: " << error;
        EXPECT_TRUE(implemented) << "every node is implemented with the initial register contents";
        if (kind == "Command") {
            const size_t writes = map.Space().Writes().size();
            arv_gc_command_execute(ARV_GC_COMMAND(feature), &e);
            ASSERT_TRUE(OracleNodeMap::Take(e, error)) << "execute: " << error;
            ASSERT_EQ(map.Space().Writes().size(), writes + 1);
            const tinyxml2::XMLElement* reg = doc.Find(ModuleXmlDocument::ChildText(element, "pValue"));
            ASSERT_NE(reg, nullptr);
            long long address = 0;
            ASSERT_TRUE(module_xml::ParseGenApiNumber(ModuleXmlDocument::ChildText(reg, "Address"), address));
            EXPECT_EQ(map.Space().Writes().back().address, static_cast<uint64_t>(address));
            const std::vector<uint8_t> written = map.Space().Writes().back().bytes;
            EXPECT_EQ(written, std::vector<uint8_t>({1, 0, 0, 0})) << "the command value 1 as 4 little-endian bytes";
            ++evaluated;
            continue;
        }
        if (ModuleXmlDocument::ChildText(element, "AccessMode") == "WO") {
            // Command registers are only written, through their command.
            EXPECT_EQ(arv_gc_feature_node_get_actual_access_mode(feature), ARV_GC_ACCESS_MODE_WO);
            continue;
        }
        const std::string value = map.ValueOf(name.c_str(), error);
        EXPECT_TRUE(error.empty()) << "read: " << error;
        ++evaluated;
        // A writable feature takes its own value back.
        const bool feature_kind =
            kind == "Integer" || kind == "Enumeration" || kind == "Boolean" || kind == "Converter";
        if (feature_kind && error.empty() && available && !locked &&
            arv_gc_feature_node_get_actual_access_mode(feature) == ARV_GC_ACCESS_MODE_RW) {
            arv_gc_feature_node_set_value_from_string(feature, value.c_str(), &e);
            EXPECT_TRUE(OracleNodeMap::Take(e, error)) << "write back '" << value << "': " << error;
        }
    }
    EXPECT_GT(evaluated, 10u);
}

// Each register node decodes its bytes as the independent implementation reads
// them: address, length, byte order and sign agree with the block contents.
TEST_P(OracleFileTest, RegisterNodesDecodeTheirBlockContents) {
    const std::string file = GetParam().file;
    ModuleXmlDocument doc(file);
    ASSERT_TRUE(doc.Loaded()) << doc.Error();
    OracleNodeMap map(file);
    ASSERT_NE(map.Gc(), nullptr);
    const std::set<std::string>& outside = module_xml::UnusedRegisterNodesOutsideBlocks(file);
    size_t decoded = 0;
    for (const tinyxml2::XMLElement* element : doc.Nodes()) {
        const std::string kind = element->Name();
        const std::string name = element->Attribute("Name");
        long long address = 0;
        if ((kind != "IntReg" && kind != "StringReg") || outside.count(name) ||
            !module_xml::ParseGenApiNumber(ModuleXmlDocument::ChildText(element, "Address"), address) ||
            ModuleXmlDocument::ChildText(element, "AccessMode") == "WO") {
            continue;
        }
        SCOPED_TRACE(file + ": " + name);
        long long length = 0;
        ASSERT_TRUE(module_xml::ParseGenApiNumber(ModuleXmlDocument::ChildText(element, "Length"), length));
        ArvGcFeatureNode* feature = map.Feature(name.c_str());
        ASSERT_NE(feature, nullptr);
        GError* e = nullptr;
        std::string error;
        if (kind == "StringReg") {
            const std::string text = std::string(name, 0, static_cast<size_t>(length) - 1);
            map.Space().SetText(address, text);
            const char* value = arv_gc_string_get_value(ARV_GC_STRING(feature), &e);
            ASSERT_TRUE(OracleNodeMap::Take(e, error)) << error;
            EXPECT_EQ(std::string(value != nullptr ? value : ""), text);
        } else {
            const bool isSigned = ModuleXmlDocument::ChildText(element, "Sign") == "Signed";
            int64_t expected = 0;
            if (length == 8) {
                // Node maps hold 64-bit values as int64: signed or not, the bits are the same.
                map.Space().SetU64(address, 0x8102030405060708ull);
                expected = static_cast<int64_t>(0x8102030405060708ull);
            } else {
                ASSERT_EQ(length, 4);
                map.Space().SetU32(address, 0xFFFFFFFEu);
                expected = isSigned ? -2 : 0xFFFFFFFEll;
            }
            const int64_t value = arv_gc_integer_get_value(ARV_GC_INTEGER(feature), &e);
            ASSERT_TRUE(OracleNodeMap::Take(e, error)) << error;
            EXPECT_EQ(value, expected);
        }
        ++decoded;
    }
    EXPECT_GT(decoded, 10u);
}

std::string FileName(const ::testing::TestParamInfo<ModuleFile>& info) {
    std::string name = info.param.file;
    return name.substr(0, name.find('.'));
}

INSTANTIATE_TEST_SUITE_P(AllFiles, OracleFileTest, ::testing::ValuesIn(module_xml::ModuleFiles()), FileName);

// Feature values over chosen register contents.
struct ValueCase {
    const char* label;
    const char* file;
    std::vector<InitialValue> registers;
    const char* feature;
    const char* expected;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.file << " " << c.feature; }

class OracleValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(OracleValueTest, FeatureShowsTheRegisterContent) {
    const ValueCase& c = GetParam();
    OracleNodeMap map(c.file);
    ASSERT_NE(map.Gc(), nullptr);
    for (const InitialValue& v : c.registers) {
        if (v.text != nullptr) {
            map.Space().SetText(v.address, v.text);
        } else if (v.width == 8) {
            map.Space().SetU64(v.address, v.number);
        } else {
            map.Space().SetU32(v.address, static_cast<uint32_t>(v.number));
        }
    }
    std::string error;
    EXPECT_EQ(map.ValueOf(c.feature, error), c.expected);
    EXPECT_TRUE(error.empty()) << error;
}

std::string ValueLabel(const ::testing::TestParamInfo<ValueCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(
    Cases, OracleValueTest,
    ::testing::Values(
        ValueCase{"TlIdShowsTheFileName", "System.xml", {Text(0x100, "ProducerGigE.cti")}, "TLID", "ProducerGigE.cti"},
        ValueCase{"TlFileNameShowsTheFileName",
                  "System.xml",
                  {Text(0x100, "ProducerGigE.cti")},
                  "TLFileName",
                  "ProducerGigE.cti"},
        ValueCase{"TlTypeIsGigEVision", "System.xml", {U32(0x940, 0)}, "TLType", "GigEVision"},
        ValueCase{"InterfaceSelectorMaxIsComputed", "System.xml", {U32(0xC, 3)}, "InterfaceSelector_MaxReg", "3"},
        ValueCase{"InterfaceAccessStatusFollowsRegister",
                  "Interface.xml",
                  {U32(0x54C, 5)},
                  "DeviceAccessStatus",
                  "OpenReadWrite"},
        ValueCase{"InterfaceSerialNumber", "Interface.xml", {Text(0x550, "SN42")}, "DeviceSerialNumber", "SN42"},
        ValueCase{"DeviceAccessStatusReadOnly", "DeviceGEV.xml", {U32(0x940, 2)}, "DeviceAccessStatus", "ReadOnly"},
        ValueCase{"DeviceAccessStatusReadWrite", "DeviceGEV.xml", {U32(0x940, 1)}, "DeviceAccessStatus", "ReadWrite"},
        ValueCase{"EventDeviceLostIsItsEventId", "DeviceGEV.xml", {}, "EventDeviceLost", "1234"},
        ValueCase{"LinkCommandTimeoutRawInMilliseconds",
                  "DeviceGEV.xml",
                  {U32(0xA00, 1500)},
                  "LinkCommandTimeoutRaw",
                  "1500"},
        ValueCase{"EventNotificationOnce", "DeviceGEV.xml", {U32(0x9A4, 2)}, "EventNotification", "Once"},
        ValueCase{"ResendRequestCountReadsLowHalf",
                  "DataStreamGEV.xml",
                  {U64(0xA28, 0x0000000500000007ull)},
                  "Statistic_Resend_Request_Count",
                  "7"},
        ValueCase{"TotalBufferCountReadsAll64Bits",
                  "DataStreamGEV.xml",
                  {U64(0xA00, 0x0000000500000007ull)},
                  "Statistic_Total_Buffer_Count",
                  "21474836487"},
        ValueCase{"LostFrameCountIsUnderrunCount", "DataStreamGEV.xml", {U64(0xA10, 9)}, "StreamLostFrameCount", "9"},
        ValueCase{"DestinationPortConfiguredWhileIdle",
                  "DataStreamGEV.xml",
                  {U32(0x128, 0), U32(0xA7C, 49153), U32(0xA60, 50000)},
                  "DestinationPort",
                  "49153"},
        ValueCase{"DestinationPortInUseWhileGrabbing",
                  "DataStreamGEV.xml",
                  {U32(0x128, 1), U32(0xA7C, 49153), U32(0xA60, 50000)},
                  "DestinationPort",
                  "50000"},
        ValueCase{
            "DestinationAddress", "DataStreamGEV.xml", {Text(0xA68, "239.0.0.1")}, "DestinationAddr", "239.0.0.1"},
        ValueCase{"SocketGrabberType", "DataStreamGEV.xml", {U32(0xA3C, 3)}, "Type", "SocketDriver"},
        ValueCase{"AccessModeControl", "DataStreamGEV.xml", {U32(0xA90, 2)}, "AccessMode", "Control"}),
    ValueLabel);

TEST(OracleLinkCommandTimeout, PresentsMicrosecondsOverAMillisecondRegister) {
    OracleNodeMap map("DeviceGEV.xml");
    ASSERT_NE(map.Gc(), nullptr);
    map.Space().SetU32(0xA00, 1500);
    ArvGcFeatureNode* feature = map.Feature("LinkCommandTimeout");
    ASSERT_NE(feature, nullptr);
    ASSERT_TRUE(ARV_IS_GC_FLOAT(feature));
    GError* e = nullptr;
    std::string error;
    EXPECT_DOUBLE_EQ(arv_gc_float_get_value(ARV_GC_FLOAT(feature), &e), 1500000.0);
    ASSERT_TRUE(OracleNodeMap::Take(e, error)) << error;
    EXPECT_STREQ(arv_gc_float_get_unit(ARV_GC_FLOAT(feature)), "us");
    arv_gc_float_set_value(ARV_GC_FLOAT(feature), 2000000.0, &e);
    ASSERT_TRUE(OracleNodeMap::Take(e, error)) << error;
    EXPECT_EQ(map.Space().GetU32(0xA00), 2000u);
}

TEST(OracleAccess, SelectorMaximaAreReadOnly) {
    for (const auto& c : std::vector<std::pair<const char*, const char*>>{{"System.xml", "InterfaceSelector_MaxReg"},
                                                                          {"Interface.xml", "DeviceSelectorMax_Reg"}}) {
        OracleNodeMap map(c.first);
        ASSERT_NE(map.Gc(), nullptr);
        ArvGcFeatureNode* feature = map.Feature(c.second);
        ASSERT_NE(feature, nullptr) << c.second;
        EXPECT_EQ(arv_gc_feature_node_get_actual_access_mode(feature), ARV_GC_ACCESS_MODE_RO) << c.second;
        GError* e = nullptr;
        arv_gc_integer_set_value(ARV_GC_INTEGER(feature), 1, &e);
        std::string error;
        EXPECT_FALSE(OracleNodeMap::Take(e, error)) << c.second << " accepted a write";
    }
}

TEST(OracleAccess, GevFeaturesAreImplementedOnlyOnGigEInterfaces) {
    OracleNodeMap map("Interface.xml");
    ASSERT_NE(map.Gc(), nullptr);
    ArvGcFeatureNode* ip = map.Feature("GevDeviceIPAddress");
    ASSERT_NE(ip, nullptr);
    GError* e = nullptr;
    map.Space().SetU32(0x284, 0);
    EXPECT_TRUE(arv_gc_feature_node_is_implemented(ip, &e));
    map.Space().SetU32(0x284, 1);
    EXPECT_FALSE(arv_gc_feature_node_is_implemented(ip, &e));
    std::string error;
    EXPECT_TRUE(OracleNodeMap::Take(e, error)) << error;
}

// With register caching on, values that the module changes on its own are read
// anew on every access.
TEST(OracleCaching, AccessStatusAndSelectedDeviceAreReadAnew) {
    OracleNodeMap map("Interface.xml");
    ASSERT_NE(map.Gc(), nullptr);
    arv_gc_set_register_cache_policy(map.Gc(), ARV_REGISTER_CACHE_POLICY_ENABLE);
    std::string error;
    map.Space().SetU32(0x54C, 0);
    map.Space().SetText(0x380, "before");
    EXPECT_EQ(map.ValueOf("DeviceAccessStatus", error), "Unknown");
    EXPECT_EQ(map.ValueOf("DeviceID", error), "before");
    // The device is opened and the list updated through the C interface.
    map.Space().SetU32(0x54C, 6);
    map.Space().SetText(0x380, "after");
    EXPECT_EQ(map.ValueOf("DeviceAccessStatus", error), "OpenReadOnly");
    EXPECT_EQ(map.ValueOf("DeviceID", error), "after");
    EXPECT_TRUE(error.empty()) << error;
}

}  // namespace

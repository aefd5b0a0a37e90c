// aravis' node map evaluates System.xml and Interface.xml through the real system
// and interface module ports of ProducerGigE.cti. Nothing here sends on the
// network: the interface's device list is never updated (its update command and
// register are exercised in the network test bed).
#include "ConsumerHarness.h"
#include "ModulePortOracle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace GenTL;
using module_xml_port::ModulePortOracle;

namespace {

const char* const cInterfaceId = "Korvel GEV GenTL Interface Module";

class ModulePorts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gentl.IsLoaded());
        ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.TLOpen(&hTL), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.TLUpdateInterfaceList(hTL, nullptr, 0), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.TLOpenInterface(hTL, cInterfaceId, &hIF), GC_ERR_SUCCESS);
    }
    void TearDown() override {
        if (hTL != nullptr) {
            EXPECT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
        }
    }

    PORT_HANDLE PortOf(const std::string& file) const { return file == "System.xml" ? hTL : hIF; }

    CConsumerHarness gentl{"ProducerGigE"};
    TL_HANDLE hTL = nullptr;
    IF_HANDLE hIF = nullptr;
};

struct ModuleCase {
    const char* file;
    // The device list update discovers on every adapter: only in the bed.
    std::set<std::string> notExecuted;
    std::set<std::string> notWritten;
};

void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.file; }

const std::vector<ModuleCase>& Modules() {
    static const std::vector<ModuleCase> modules = {
        {"System.xml", {}, {}},
        {"Interface.xml", {"DeviceUpdateList"}, {"UpdateDeviceList_Reg"}},
    };
    return modules;
}

class ModulePortFile : public ModulePorts, public ::testing::WithParamInterface<ModuleCase> {};

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "\n  " + line;
    }
    return text;
}

TEST_P(ModulePortFile, TheOracleLoadsTheDescriptionServedAtTheUrlAddress) {
    ModulePortOracle oracle(gentl, PortOf(GetParam().file), GetParam().file);
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    EXPECT_EQ(oracle.XmlAddress(), GetParam().file == std::string("System.xml") ? 0x944u : 0x700u);
    EXPECT_EQ(oracle.Xml(), module_xml::ReadFileBytes(module_xml::ModuleXmlPath(GetParam().file)))
        << "the module serves another description than " << GetParam().file;
}

TEST_P(ModulePortFile, EveryNodeEvaluatesThroughTheModulePort) {
    ModulePortOracle oracle(gentl, PortOf(GetParam().file), GetParam().file);
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    module_xml_port::EvaluationOptions options;
    options.commandsNotExecuted = GetParam().notExecuted;
    const module_xml_port::EvaluationReport report = module_xml_port::EvaluateEveryNode(oracle, options);
    EXPECT_TRUE(report.failures.empty()) << Join(report.failures);
    EXPECT_TRUE(report.notImplemented.empty())
        << Join(std::vector<std::string>(report.notImplemented.begin(), report.notImplemented.end()));
    EXPECT_GE(report.read, 15u);
    EXPECT_GE(report.writtenBack, 1u);
    EXPECT_EQ(report.executed, GetParam().file == std::string("System.xml") ? 1u : 0u);
}

TEST_P(ModulePortFile, EveryRegisterNodeLiesInARegisterOfTheRealMap) {
    const module_xml::ModuleXmlDocument doc(GetParam().file);
    ASSERT_TRUE(doc.Loaded()) << doc.Error();
    module_xml_port::PlacementOptions options;
    options.notWritten = GetParam().notWritten;
    const module_xml_port::PlacementReport report =
        module_xml_port::CheckRegisterPlacement(gentl, PortOf(GetParam().file), doc, options);
    EXPECT_TRUE(report.failures.empty()) << Join(report.failures);
    EXPECT_TRUE(report.refusedWrites.empty())
        << Join(std::vector<std::string>(report.refusedWrites.begin(), report.refusedWrites.end()));
    EXPECT_GE(report.checked, 15u);
}

// The hand-written table that the in-memory oracle of tests/module_xml runs on
// agrees with the real maps.
TEST_P(ModulePortFile, TheTestsBlockTableAgreesWithTheRealMap) {
    const std::set<uint64_t> notWritten =
        GetParam().file == std::string("Interface.xml") ? std::set<uint64_t>{0x280} : std::set<uint64_t>{};
    const std::vector<std::string> failures =
        module_xml_port::CheckBlockTable(gentl, PortOf(GetParam().file), GetParam().file, notWritten);
    EXPECT_TRUE(failures.empty()) << Join(failures);
}

std::string FileName(const ::testing::TestParamInfo<ModuleCase>& info) {
    std::string name = info.param.file;
    return name.substr(0, name.find('.'));
}

INSTANTIATE_TEST_SUITE_P(SystemAndInterface, ModulePortFile, ::testing::ValuesIn(Modules()), FileName);

// Feature values that the modules must present.
struct ValueCase {
    const char* label;
    const char* file;
    const char* feature;
    std::string expected;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.file << " " << c.feature; }

std::string LibraryFileName() {
    const std::string path = ProducerPath("ProducerGigE");
    return path.substr(path.rfind('/') + 1);
}

class ModulePortValue : public ModulePorts, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ModulePortValue, FeatureShowsTheModuleValue) {
    const ValueCase& c = GetParam();
    ModulePortOracle oracle(gentl, PortOf(c.file), c.file);
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    std::string error;
    EXPECT_EQ(oracle.ValueOf(c.feature, error), c.expected);
    EXPECT_TRUE(error.empty()) << error;
}

std::string ValueLabel(const ::testing::TestParamInfo<ValueCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(
    Values, ModulePortValue,
    ::testing::Values(ValueCase{"TLID", "System.xml", "TLID", LibraryFileName()},
                      ValueCase{"TLFileName", "System.xml", "TLFileName", LibraryFileName()},
                      ValueCase{"TLPath", "System.xml", "TLPath", ProducerPath("ProducerGigE")},
                      ValueCase{"TLVendorName", "System.xml", "TLVendorName", "Korvel"},
                      ValueCase{"TLModelName", "System.xml", "TLModelName", "GEV GenTL Producer"},
                      ValueCase{"TLVersion", "System.xml", "TLVersion", "1.0.0.0"},
                      ValueCase{"TLDisplayName", "System.xml", "TLDisplayName", "Korvel GEV GenTL Producer"},
                      ValueCase{"TLType", "System.xml", "TLType", "GigEVision"},
                      ValueCase{"GenTLVersionMajor", "System.xml", "GenTLVersionMajor", "1"},
                      ValueCase{"GenTLVersionMinor", "System.xml", "GenTLVersionMinor", "5"},
                      ValueCase{"GenTLSFNCVersionMajor", "System.xml", "GenTLSFNCVersionMajor", "1"},
                      ValueCase{"GenTLSFNCVersionMinor", "System.xml", "GenTLSFNCVersionMinor", "1"},
                      ValueCase{"InterfaceSelector", "System.xml", "InterfaceSelector", "0"},
                      ValueCase{"InterfaceSelectorMax", "System.xml", "InterfaceSelector_MaxReg", "0"},
                      ValueCase{"InterfaceID", "System.xml", "InterfaceID", cInterfaceId},
                      ValueCase{"SystemInterfaceDisplayName", "System.xml", "InterfaceDisplayName", "GigE Vision"},
                      ValueCase{"OwnInterfaceID", "Interface.xml", "InterfaceID", cInterfaceId},
                      ValueCase{"OwnInterfaceDisplayName", "Interface.xml", "InterfaceDisplayName", "GigE Vision"},
                      ValueCase{"InterfaceType", "Interface.xml", "InterfaceType", "GigEVision"},
                      ValueCase{"InterfaceTLVersionMajor", "Interface.xml", "InterfaceTLVersionMajor", "1"},
                      ValueCase{"InterfaceTLVersionMinor", "Interface.xml", "InterfaceTLVersionMinor", "5"},
                      ValueCase{"DeviceTLVersionMajor", "Interface.xml", "DeviceTLVersionMajor", "1"},
                      ValueCase{"DeviceTLVersionMinor", "Interface.xml", "DeviceTLVersionMinor", "5"},
                      ValueCase{"DeviceSelector", "Interface.xml", "DeviceSelector", "0"},
                      ValueCase{"DeviceSelectorMax", "Interface.xml", "DeviceSelectorMax_Reg", "0"}),
    ValueLabel);

// The selector maxima are read-only in the description and in the module map alike.
TEST_F(ModulePorts, SelectorMaximaAreReadOnlyInTheDescriptionAndTheMap) {
    struct Case {
        const char* file;
        const char* node;
        uint64_t address;
    };
    for (const Case& c :
         {Case{"System.xml", "InterfaceSelector_MaxReg", 0xC}, Case{"Interface.xml", "DeviceSelectorMax_Reg", 0x290}}) {
        SCOPED_TRACE(c.node);
        ModulePortOracle oracle(gentl, PortOf(c.file), c.file);
        ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
        ArvGcFeatureNode* feature = oracle.Feature(c.node);
        ASSERT_NE(feature, nullptr);
        EXPECT_EQ(arv_gc_feature_node_get_actual_access_mode(feature), ARV_GC_ACCESS_MODE_RO);
        uint32_t value = 0;
        size_t size = sizeof(value);
        EXPECT_EQ(gentl.GCWritePort(PortOf(c.file), c.address, &value, &size), GC_ERR_ACCESS_DENIED);
    }
}

// The list update command runs the system's list update: the one interface stays
// listed and selected.
TEST_F(ModulePorts, InterfaceUpdateListKeepsTheOneInterfaceSelected) {
    ModulePortOracle oracle(gentl, hTL, "System.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    ArvGcFeatureNode* update = oracle.Feature("InterfaceUpdateList");
    ASSERT_NE(update, nullptr);
    GError* e = nullptr;
    std::string error;
    arv_gc_command_execute(ARV_GC_COMMAND(update), &e);
    ASSERT_TRUE(ModulePortOracle::Take(e, error)) << error;
    uint32_t count = 0;
    EXPECT_EQ(gentl.TLGetNumInterfaces(hTL, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(oracle.ValueOf("InterfaceSelector_MaxReg", error), "0");
    EXPECT_EQ(oracle.ValueOf("InterfaceID", error), cInterfaceId);
    EXPECT_TRUE(error.empty()) << error;
}

// Selecting past the list shows no interface; selecting 0 shows it again.
TEST_F(ModulePorts, InterfaceSelectorBeyondTheListShowsNoInterface) {
    ModulePortOracle oracle(gentl, hTL, "System.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    // The node map refuses 1 (max 0); the consumer may still write the register.
    uint32_t one = 1;
    size_t size = sizeof(one);
    ASSERT_EQ(gentl.GCWritePort(hTL, 0x8, &one, &size), GC_ERR_SUCCESS);
    std::string error;
    EXPECT_EQ(oracle.ValueOf("InterfaceID", error), "No Interface selected");
    ArvGcFeatureNode* selector = oracle.Feature("InterfaceSelector");
    ASSERT_NE(selector, nullptr);
    GError* e = nullptr;
    arv_gc_integer_set_value(ARV_GC_INTEGER(selector), 1, &e);
    EXPECT_FALSE(ModulePortOracle::Take(e, error)) << "1 lies above InterfaceSelector's maximum 0";
    arv_gc_integer_set_value(ARV_GC_INTEGER(selector), 0, &e);
    ASSERT_TRUE(ModulePortOracle::Take(e, error)) << error;
    error.clear();
    EXPECT_EQ(oracle.ValueOf("InterfaceID", error), cInterfaceId);
    EXPECT_EQ(oracle.ValueOf("InterfaceDisplayName", error), "GigE Vision");
    EXPECT_TRUE(error.empty()) << error;
}

// The oracle's own checks: altered descriptions over the real system module fail.
struct AlteredCase {
    const char* label;
    const char* from;  // text of System.xml replaced once
    const char* to;
    const char* evaluationFailure;  // begins a failure line of the evaluation, or null
    const char* placementFailure;   // begins a failure line of the placement check, or null
};

void PrintTo(const AlteredCase& c, std::ostream* os) { *os << c.label; }

class AlteredDescription : public ModulePorts, public ::testing::WithParamInterface<AlteredCase> {};

bool AnyBeginsWith(const std::vector<std::string>& lines, const char* start) {
    for (const std::string& line : lines) {
        if (line.rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST_P(AlteredDescription, IsFound) {
    const AlteredCase& c = GetParam();
    const std::vector<unsigned char> file = module_xml::ReadFileBytes(module_xml::ModuleXmlPath("System.xml"));
    std::string text(file.begin(), file.end());
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::string(c.from).size(), c.to);
    const std::vector<unsigned char> altered(text.begin(), text.end());
    ModulePortOracle oracle(gentl, hTL, "System.xml", altered);
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    const module_xml_port::EvaluationReport evaluation = module_xml_port::EvaluateEveryNode(oracle, {});
    if (c.evaluationFailure != nullptr) {
        EXPECT_TRUE(AnyBeginsWith(evaluation.failures, c.evaluationFailure)) << Join(evaluation.failures);
    } else {
        EXPECT_TRUE(evaluation.failures.empty()) << Join(evaluation.failures);
    }
    const module_xml_port::PlacementReport placement =
        module_xml_port::CheckRegisterPlacement(gentl, hTL, oracle.Doc(), {});
    if (c.placementFailure != nullptr) {
        EXPECT_TRUE(AnyBeginsWith(placement.failures, c.placementFailure)) << Join(placement.failures);
    } else {
        EXPECT_TRUE(placement.failures.empty()) << Join(placement.failures);
    }
}

std::string AlteredLabel(const ::testing::TestParamInfo<AlteredCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(
    System, AlteredDescription,
    ::testing::Values(
        AlteredCase{"RegisterOutsideTheMap", "<Address>0x48</Address>", "<Address>0x20</Address>", "TLVendorName",
                    "TLVendorName_Reg at 0x20"},
        AlteredCase{"RegisterInsideTheDescription", "<Address>0x48</Address>", "<Address>0x1000</Address>", nullptr,
                    "TLVendorName_Reg at 0x1000"},
        AlteredCase{"RegisterLongerThanItsBlock", "<Address>0xC8</Address>\n            <Length>16</Length>",
                    "<Address>0xC8</Address>\n            <Length>17</Length>", "TLVersion", "TLVersion_Reg at 0xc8"},
        AlteredCase{"ReadWriteOverAReadOnlyRegister",
                    "<Address>0xC</Address>\n            <Length>4</Length>\n            <AccessMode>RO</AccessMode>",
                    "<Address>0xC</Address>\n            <Length>4</Length>\n            <AccessMode>RW</AccessMode>",
                    "InterfaceSelector_MaxReg: write back", "InterfaceSelector_MaxReg at 0xc: RW, but a write"},
        AlteredCase{"CommandOnAReadOnlyRegister", "<Address>0x44</Address>", "<Address>0x4</Address>",
                    "InterfaceUpdateList: execute", "InterfaceUpdateList_Reg at 0x4: RW, but a write"},
        AlteredCase{"ValueOutsideItsRange", "<Min>0</Min>", "<Min>1</Min>", "InterfaceSelector: value 0 outside",
                    nullptr}),
    AlteredLabel);

}  // namespace

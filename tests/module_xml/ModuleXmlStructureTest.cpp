// Form of the four module description files: well-formed XML, the common header,
// the group layout, unique node names, element order, references and the mended
// register declarations.
#include "GenApiNodeRules.h"
#include "ModuleXmlDocument.h"
#include "ModuleRegisterBlocks.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <set>
#include <string>

using module_xml::ModuleFile;
using module_xml::ModuleXmlDocument;

namespace {

class ModuleXmlFileTest : public ::testing::TestWithParam<ModuleFile> {
protected:
    void SetUp() override {
        m_doc = std::make_unique<ModuleXmlDocument>(GetParam().file);
        ASSERT_TRUE(m_doc->Loaded()) << GetParam().file << ": " << m_doc->Error();
    }
    std::unique_ptr<ModuleXmlDocument> m_doc;
};

std::string FileName(const ::testing::TestParamInfo<ModuleFile>& info) {
    std::string name = info.param.file;
    return name.substr(0, name.find('.'));
}

TEST_P(ModuleXmlFileTest, RootDeclaresTheGenApi11SchemaAndTheFileIdentity) {
    const tinyxml2::XMLElement* root = m_doc->Root();
    ASSERT_STREQ(root->Name(), "RegisterDescription");
    const std::map<std::string, std::string> expected = {
        {"ModelName", GetParam().modelName},
        {"VendorName", "Korvel"},
        {"ToolTip", GetParam().toolTip},
        {"StandardNameSpace", "None"},
        {"SchemaMajorVersion", "1"},
        {"SchemaMinorVersion", "1"},
        {"SchemaSubMinorVersion", "0"},
        {"MajorVersion", "1"},
        {"MinorVersion", "1"},
        {"SubMinorVersion", "2"},
        {"xmlns", "http://www.genicam.org/GenApi/Version_1_1"},
        {"xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance"},
    };
    for (const auto& attr : expected) {
        const char* value = root->Attribute(attr.first.c_str());
        ASSERT_NE(value, nullptr) << attr.first;
        EXPECT_EQ(attr.second, value) << attr.first;
    }
    for (const char* attr : {"ProductGuid", "VersionGuid"}) {
        const char* value = root->Attribute(attr);
        ASSERT_NE(value, nullptr) << attr;
        EXPECT_TRUE(module_xml::IsUpperGuid(value)) << attr << " = " << value;
    }
    const char* location = root->Attribute("xsi:schemaLocation");
    ASSERT_NE(location, nullptr);
    EXPECT_NE(std::string(location).find("GenApiSchema_Version_1_1.xsd"), std::string::npos);
}

TEST_P(ModuleXmlFileTest, StartsWithTheVersionCommentBlock) {
    const std::vector<unsigned char> bytes = module_xml::ReadFileBytes(module_xml::ModuleXmlPath(GetParam().file));
    std::string text(bytes.begin(), bytes.end());
    const size_t root = text.find("<RegisterDescription");
    ASSERT_NE(root, std::string::npos);
    text.resize(root);
    // Lines of the head, trimmed, without empty ones.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos) {
            lines.push_back(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
        }
    }
    const auto stars = [](const std::string& s) {
        return s.size() >= 10 && s.find_first_not_of('*') == std::string::npos;
    };
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    EXPECT_EQ(lines[1].substr(0, 4), "<!--");
    EXPECT_TRUE(lines[1].size() > 5 && stars(lines[1].substr(5))) << lines[1];
    EXPECT_EQ(lines[2], "Version and date information:");
    EXPECT_EQ(lines[3], "Fork of SFNC type: GenTL");
    EXPECT_EQ(lines[4], "Fork of SFNC version: 1.1.1");
    EXPECT_EQ(lines[5], "SFNC release date: 2007-02-08");
    ASSERT_GE(lines[6].size(), 4u);
    EXPECT_EQ(lines[6].substr(lines[6].size() - 3), "-->");
    EXPECT_TRUE(stars(lines[6].substr(0, lines[6].size() - 4))) << lines[6];
}

TEST_P(ModuleXmlFileTest, GroupsStandInTheirOrder) {
    std::vector<std::string> groups;
    for (const tinyxml2::XMLElement* e = m_doc->Root()->FirstChildElement(); e != nullptr;
         e = e->NextSiblingElement()) {
        ASSERT_STREQ(e->Name(), "Group") << "every node stands in a group";
        const char* comment = e->Attribute("Comment");
        ASSERT_NE(comment, nullptr);
        groups.push_back(comment);
    }
    ASSERT_GE(groups.size(), 5u);
    EXPECT_EQ(groups[0], "RootCategory");
    EXPECT_EQ(groups[1], "SubCategories");
    EXPECT_EQ(groups[groups.size() - 2], "SpecialFeatures");
    EXPECT_EQ(groups.back(), "RegisterNodes");
    const tinyxml2::XMLElement* first = m_doc->Root()->FirstChildElement("Group")->FirstChildElement();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Name(), "Category");
    EXPECT_STREQ(first->Attribute("Name"), "Root");
}

TEST_P(ModuleXmlFileTest, NodeNamesAreUniqueAndEveryNodeHasANameSpace) {
    EXPECT_TRUE(m_doc->DuplicateNames().empty()) << "duplicate: " << m_doc->DuplicateNames().front();
    for (const tinyxml2::XMLElement* node : m_doc->Nodes()) {
        const char* name = node->Attribute("Name");
        ASSERT_NE(name, nullptr) << node->Name() << " without Name";
        const char* ns = node->Attribute("NameSpace");
        ASSERT_NE(ns, nullptr) << name;
        EXPECT_TRUE(std::string(ns) == "Standard" || std::string(ns) == "Custom") << name;
    }
}

TEST_P(ModuleXmlFileTest, ElementsOfEveryNodeFollowTheSchemaOrder) {
    for (const tinyxml2::XMLElement* node : m_doc->Nodes()) {
        for (const std::string& problem : module_xml::CheckNodeElements(node)) {
            ADD_FAILURE() << GetParam().file << ": " << node->Attribute("Name") << ": " << problem;
        }
    }
}

TEST_P(ModuleXmlFileTest, EveryReferenceNamesANodeOfAFittingKind) {
    size_t references = 0;
    for (const tinyxml2::XMLElement* node : m_doc->Nodes()) {
        const std::string holder = node->Name();
        for (const tinyxml2::XMLElement* e = node->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
            const std::string element = e->Name();
            if (!module_xml::IsReferenceElement(element)) {
                continue;
            }
            ++references;
            bool known = false;
            const std::set<std::string> fitting = module_xml::FittingTargetKinds(holder, element, known);
            ASSERT_TRUE(known) << node->Attribute("Name") << ": unknown reference element " << element;
            const std::string target = e->GetText() != nullptr ? e->GetText() : "";
            const std::string kind = m_doc->KindOf(target);
            EXPECT_FALSE(kind.empty()) << node->Attribute("Name") << ": " << element << " names the missing node '"
                                       << target << "'";
            if (!kind.empty()) {
                EXPECT_TRUE(fitting.count(kind))
                    << node->Attribute("Name") << ": " << element << " names " << target << ", a " << kind;
            }
            if (element == "pVariable") {
                EXPECT_NE(e->Attribute("Name"), nullptr) << node->Attribute("Name") << ": pVariable without Name";
            }
        }
    }
    EXPECT_GT(references, 0u);
}

TEST_P(ModuleXmlFileTest, FormulaVariablesAreDeclaredAndOnlyDeclaredVariablesAreUsed) {
    for (const tinyxml2::XMLElement* node : m_doc->Nodes()) {
        const std::string kind = node->Name();
        if (kind != "IntSwissKnife" && kind != "Converter") {
            continue;
        }
        std::set<std::string> declared =
            kind == "Converter" ? std::set<std::string>{"FROM", "TO"} : std::set<std::string>{};
        for (const tinyxml2::XMLElement* v = node->FirstChildElement("pVariable"); v != nullptr;
             v = v->NextSiblingElement("pVariable")) {
            declared.insert(v->Attribute("Name") != nullptr ? v->Attribute("Name") : "");
        }
        for (const char* formula : {"Formula", "FormulaTo", "FormulaFrom"}) {
            const std::string text = ModuleXmlDocument::ChildText(node, formula);
            for (const std::string& variable : module_xml::FormulaIdentifiers(text)) {
                EXPECT_TRUE(declared.count(variable)) << node->Attribute("Name") << ": " << variable << " in " << text;
            }
        }
    }
}

TEST_P(ModuleXmlFileTest, EveryNodeIsUsedUnlessDeclaredUnused) {
    std::set<std::string> referenced;
    for (const tinyxml2::XMLElement* node : m_doc->Nodes()) {
        for (const tinyxml2::XMLElement* e = node->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
            if (module_xml::IsReferenceElement(e->Name()) && e->GetText() != nullptr) {
                referenced.insert(e->GetText());
            }
        }
    }
    std::set<std::string> unreferenced;
    for (const tinyxml2::XMLElement* node : m_doc->Nodes()) {
        if (std::string(node->Name()) != "EnumEntry" && !referenced.count(node->Attribute("Name"))) {
            unreferenced.insert(node->Attribute("Name"));
        }
    }
    EXPECT_EQ(unreferenced, module_xml::DeclaredUnreferencedNodes(GetParam().file));
}

TEST_P(ModuleXmlFileTest, EveryRegisterNodeAddressesTheModulePort) {
    for (const tinyxml2::XMLElement* node : m_doc->Nodes()) {
        if (module_xml::RegisterKinds().count(node->Name())) {
            EXPECT_EQ(ModuleXmlDocument::ChildText(node, "pPort"), GetParam().portNode) << node->Attribute("Name");
            EXPECT_STREQ(node->Attribute("NameSpace"), "Custom") << node->Attribute("Name");
            if (std::string(node->Name()) == "IntReg") {
                EXPECT_EQ(ModuleXmlDocument::ChildText(node, "Endianess"), "LittleEndian") << node->Attribute("Name");
            }
        }
    }
    const tinyxml2::XMLElement* port = m_doc->Find(GetParam().portNode);
    ASSERT_NE(port, nullptr);
    EXPECT_STREQ(port->Name(), "Port");
    EXPECT_EQ(ModuleXmlDocument::ChildText(port, "ImposedAccessMode"), "RW");
    EXPECT_EQ(ModuleXmlDocument::ChildText(port, "Visibility"), "Invisible");
}

INSTANTIATE_TEST_SUITE_P(AllFiles, ModuleXmlFileTest, ::testing::ValuesIn(module_xml::ModuleFiles()), FileName);

// The files as the module maps need them: one row per register declaration or
// value that differs from a plain transcription of the feature tables.
struct ElementCase {
    const char* file;
    const char* node;
    const char* element;
    const char* expected;  // "" means the element is absent
};

void PrintTo(const ElementCase& c, std::ostream* os) { *os << c.file << " " << c.node << "/" << c.element; }

std::string ElementLabel(const ::testing::TestParamInfo<ElementCase>& info) {
    std::string file = info.param.file;
    return file.substr(0, file.find('.')) + "_" + info.param.node + "_" + info.param.element;
}

class ModuleXmlElementTest : public ::testing::TestWithParam<ElementCase> {};

TEST_P(ModuleXmlElementTest, NodeElementHasItsValue) {
    const ElementCase& c = GetParam();
    ModuleXmlDocument doc(c.file);
    ASSERT_TRUE(doc.Loaded()) << doc.Error();
    const tinyxml2::XMLElement* node = doc.Find(c.node);
    ASSERT_NE(node, nullptr) << c.node;
    const tinyxml2::XMLElement* e = node->FirstChildElement(c.element);
    if (std::string(c.expected).empty()) {
        EXPECT_EQ(e, nullptr) << c.node << " has " << c.element;
    } else {
        ASSERT_NE(e, nullptr) << c.node << " lacks " << c.element;
        EXPECT_STREQ(e->GetText(), c.expected) << c.node << "/" << c.element;
    }
}

INSTANTIATE_TEST_SUITE_P(
    MendedAndSpecialNodes, ModuleXmlElementTest,
    ::testing::Values(
        // Selector maxima are computed by the modules and read-only in their maps.
        ElementCase{"System.xml", "InterfaceSelector_MaxReg", "AccessMode", "RO"},
        ElementCase{"Interface.xml", "DeviceSelectorMax_Reg", "AccessMode", "RO"},
        // The timeout register holds milliseconds; the converter presents microseconds.
        ElementCase{"DeviceGEV.xml", "LinkCommandTimeout", "Unit", "us"},
        ElementCase{"DeviceGEV.xml", "LinkCommandTimeout", "FormulaTo", "FROM/1000"},
        ElementCase{"DeviceGEV.xml", "LinkCommandTimeout", "FormulaFrom", "TO*1000"},
        ElementCase{"DeviceGEV.xml", "LinkCommandTimeoutRaw", "Unit", "ms"},
        ElementCase{"DeviceGEV.xml", "LinkCommandTimeout_Reg", "Unit", "ms"},
        // The access status is read from the module's register, never a constant.
        ElementCase{"DeviceGEV.xml", "DeviceAccessStatus", "pValue", "DeviceAccessStatus_Reg"},
        ElementCase{"DeviceGEV.xml", "DeviceAccessStatus", "Value", ""},
        ElementCase{"DeviceGEV.xml", "DeviceAccessStatus_Reg", "Address", "0x940"},
        ElementCase{"DeviceGEV.xml", "DeviceAccessStatus_Reg", "Cachable", "NoCache"},
        ElementCase{"Interface.xml", "DeviceAccessStatus", "pValue", "DeviceAccessStatus_Reg"},
        ElementCase{"Interface.xml", "DeviceAccessStatus_Reg", "Cachable", "NoCache"},
        // Registers rewritten by list updates that a consumer may start through the C API.
        ElementCase{"Interface.xml", "DeviceID_Reg", "Cachable", "NoCache"},
        ElementCase{"System.xml", "InterfaceID_Reg", "Cachable", "NoCache"},
        // The device-lost module event: its port carries the event id in hexadecimal.
        ElementCase{"DeviceGEV.xml", "DeviceLostEventPort", "EventID", "04D2"},
        ElementCase{"DeviceGEV.xml", "EventDeviceLost", "Value", "1234"},
        ElementCase{"DeviceGEV.xml", "EventDeviceLost", "pInvalidator", "DeviceLostEventPort"},
        // Formulas keep their operators after XML unescaping.
        ElementCase{"DataStreamGEV.xml", "DestinationAddrIsLocked", "Formula",
                    "(STATUS_IS_GRABBING = 1) || (TRANSMISSION_TYPE <> 2)"},
        ElementCase{"DataStreamGEV.xml", "DestinationPortReg_AdrCalc", "Formula", "(SEL1 = 0)? 0xA7C : 0xA60"},
        ElementCase{"DataStreamGEV.xml", "DestinationPortReg", "pAddress", "DestinationPortReg_AdrCalc"},
        // Both share the library's file name register.
        ElementCase{"System.xml", "TLID_Reg", "Address", "0x100"},
        ElementCase{"System.xml", "TLFileName_Reg", "Address", "0x100"}),
    ElementLabel);

TEST(ModuleXmlText, FormulaOperatorsAreEscapedInTheFileText) {
    for (const ModuleFile& f : module_xml::ModuleFiles()) {
        const std::vector<unsigned char> bytes = module_xml::ReadFileBytes(module_xml::ModuleXmlPath(f.file));
        const std::string text(bytes.begin(), bytes.end());
        for (const std::string tag : {"<Formula>", "<FormulaTo>", "<FormulaFrom>"}) {
            for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
                const size_t begin = at + tag.size();
                const std::string body = text.substr(begin, text.find('<', begin) - begin);
                EXPECT_EQ(body.find('>'), std::string::npos) << f.file << ": unescaped '>' in " << body;
                for (size_t p = body.find('&'); p != std::string::npos; p = body.find('&', p + 1)) {
                    EXPECT_TRUE(body.compare(p, 4, "&lt;") == 0 || body.compare(p, 4, "&gt;") == 0 ||
                                body.compare(p, 5, "&amp;") == 0)
                        << f.file << ": stray '&' in " << body;
                }
            }
        }
    }
}

}  // namespace

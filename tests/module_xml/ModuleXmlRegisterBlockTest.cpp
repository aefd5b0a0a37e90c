// Every register node of a description lies inside a block of its module's
// register map (the test's table, for the modules that need a camera), with an
// access mode the block grants.
#include "GenApiNodeRules.h"
#include "ModuleRegisterBlocks.h"
#include "ModuleXmlDocument.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using module_xml::ModuleFile;
using module_xml::ModuleXmlDocument;

namespace {

unsigned NeededAccess(const std::string& mode) {
    if (mode == "RO") {
        return module_xml::kRead;
    }
    if (mode == "WO") {
        return module_xml::kWrite;
    }
    return module_xml::kReadWrite;
}

class RegisterBlockTest : public ::testing::TestWithParam<ModuleFile> {};

// Addresses a register node can take: the sum of its Address elements, or one of
// the values its address formula can give.
std::set<uint64_t> AddressesOf(const ModuleXmlDocument& doc, const tinyxml2::XMLElement* node) {
    const std::string pAddress = ModuleXmlDocument::ChildText(node, "pAddress");
    if (!pAddress.empty()) {
        for (const auto& computed : module_xml::ComputedAddresses(doc.File())) {
            if (computed.first == pAddress) {
                return computed.second;
            }
        }
        ADD_FAILURE() << node->Attribute("Name") << ": address formula " << pAddress << " is not in the test's table";
        return {};
    }
    long long sum = 0;
    for (const std::string& text : ModuleXmlDocument::ChildTexts(node, "Address")) {
        long long value = 0;
        EXPECT_TRUE(module_xml::ParseGenApiNumber(text, value)) << node->Attribute("Name") << ": " << text;
        sum += value;
    }
    return {static_cast<uint64_t>(sum)};
}

// System and interface are placed on their real maps in tests/module_xml_port.
class TablePlacementTest : public ::testing::TestWithParam<ModuleFile> {};

std::vector<ModuleFile> FilesPlacedOnTheTable() {
    std::vector<ModuleFile> files;
    for (const ModuleFile& f : module_xml::ModuleFiles()) {
        if (module_xml::PlacementCheckedOnTheTable(f.file)) {
            files.push_back(f);
        }
    }
    return files;
}

TEST_P(TablePlacementTest, EveryRegisterNodeLiesInsideABlockWithCompatibleAccess) {
    ModuleXmlDocument doc(GetParam().file);
    ASSERT_TRUE(doc.Loaded()) << doc.Error();
    ASSERT_FALSE(module_xml::ModuleRegisterBlocks(doc.File()).empty());
    const std::set<std::string>& outside = module_xml::UnusedRegisterNodesOutsideBlocks(doc.File());
    size_t checked = 0;
    for (const tinyxml2::XMLElement* node : doc.Nodes()) {
        if (!module_xml::RegisterKinds().count(node->Name())) {
            continue;
        }
        const std::string name = node->Attribute("Name");
        long long length = 0;
        ASSERT_TRUE(module_xml::ParseGenApiNumber(ModuleXmlDocument::ChildText(node, "Length"), length)) << name;
        if (std::string(node->Name()) == "IntReg") {
            EXPECT_TRUE(length == 1 || length == 2 || length == 4 || length == 8) << name << ": length " << length;
        }
        const std::string mode = ModuleXmlDocument::ChildText(node, "AccessMode");
        for (uint64_t address : AddressesOf(doc, node)) {
            const module_xml::RegisterBlock* block =
                module_xml::FindBlock(doc.File(), address, static_cast<uint32_t>(length));
            if (outside.count(name)) {
                EXPECT_EQ(block, nullptr) << name << " is listed as lying outside every block but does not";
                continue;
            }
            ASSERT_NE(block, nullptr) << name << " at 0x" << std::hex << address << " length " << std::dec << length
                                      << " lies in no register block";
            const unsigned needed = NeededAccess(mode);
            EXPECT_EQ(block->access & needed, needed) << name << " is " << mode << " but its block at 0x" << std::hex
                                                      << block->address << " grants " << block->access;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
}

TEST_P(RegisterBlockTest, RegisterNodesHaveTheirOwnAddressUnlessListedAsShared) {
    ModuleXmlDocument doc(GetParam().file);
    ASSERT_TRUE(doc.Loaded()) << doc.Error();
    std::map<uint64_t, std::vector<std::string>> byAddress;
    for (const tinyxml2::XMLElement* node : doc.Nodes()) {
        if (module_xml::RegisterKinds().count(node->Name())) {
            for (uint64_t address : AddressesOf(doc, node)) {
                byAddress[address].push_back(node->Attribute("Name"));
            }
        }
    }
    std::set<std::string> sharing;
    for (const auto& entry : byAddress) {
        if (entry.second.size() > 1) {
            sharing.insert(entry.second.begin(), entry.second.end());
        }
    }
    EXPECT_EQ(sharing, module_xml::RegisterNodesSharingAnAddress(doc.File()));
}

TEST_P(RegisterBlockTest, AddressFormulasGiveExactlyTheTabledAddresses) {
    ModuleXmlDocument doc(GetParam().file);
    ASSERT_TRUE(doc.Loaded()) << doc.Error();
    for (const auto& computed : module_xml::ComputedAddresses(doc.File())) {
        const tinyxml2::XMLElement* formula = doc.Find(computed.first);
        ASSERT_NE(formula, nullptr) << computed.first;
        const std::string text = ModuleXmlDocument::ChildText(formula, "Formula");
        const std::vector<uint64_t> found = module_xml::FormulaHexConstants(text);
        const std::set<uint64_t> constants(found.begin(), found.end());
        EXPECT_EQ(constants, computed.second) << computed.first << ": " << text;
    }
}

TEST_P(RegisterBlockTest, RegisterNodesOutsideEveryBlockAreUnused) {
    ModuleXmlDocument doc(GetParam().file);
    ASSERT_TRUE(doc.Loaded()) << doc.Error();
    for (const std::string& name : module_xml::UnusedRegisterNodesOutsideBlocks(doc.File())) {
        ASSERT_NE(doc.Find(name), nullptr) << name;
        EXPECT_TRUE(module_xml::DeclaredUnreferencedNodes(doc.File()).count(name)) << name << " must stay unused";
    }
}

std::string FileName(const ::testing::TestParamInfo<ModuleFile>& info) {
    std::string name = info.param.file;
    return name.substr(0, name.find('.'));
}

INSTANTIATE_TEST_SUITE_P(AllFiles, RegisterBlockTest, ::testing::ValuesIn(module_xml::ModuleFiles()), FileName);
INSTANTIATE_TEST_SUITE_P(CameraModules, TablePlacementTest, ::testing::ValuesIn(FilesPlacedOnTheTable()), FileName);

TEST(RegisterBlockTable, BlocksOfAModuleDoNotOverlap) {
    for (const ModuleFile& f : module_xml::ModuleFiles()) {
        const auto& blocks = module_xml::ModuleRegisterBlocks(f.file);
        for (size_t i = 0; i < blocks.size(); ++i) {
            for (size_t j = i + 1; j < blocks.size(); ++j) {
                const bool apart = blocks[i].address + blocks[i].length <= blocks[j].address ||
                                   blocks[j].address + blocks[j].length <= blocks[i].address;
                EXPECT_TRUE(apart) << f.file << ": 0x" << std::hex << blocks[i].address << " and 0x"
                                   << blocks[j].address;
            }
        }
    }
}

}  // namespace

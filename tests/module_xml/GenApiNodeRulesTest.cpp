// The element rules themselves: sound nodes pass, each kind of fault is found.
#include "GenApiNodeRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RuleCase {
    const char* label;
    const char* xml;
    const char* problem;  // expected part of the first problem; "" for a sound node
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.label; }

class NodeRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(NodeRuleTest, FindsExactlyTheFault) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(GetParam().xml), tinyxml2::XML_SUCCESS);
    const std::vector<std::string> problems = module_xml::CheckNodeElements(doc.RootElement());
    if (std::string(GetParam().problem).empty()) {
        EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
        ASSERT_FALSE(problems.empty());
        EXPECT_NE(problems.front().find(GetParam().problem), std::string::npos) << problems.front();
    }
}

std::string Label(const ::testing::TestParamInfo<RuleCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(
    Cases, NodeRuleTest,
    ::testing::Values(
        RuleCase{"SoundIntReg",
                 "<IntReg Name='r'><ToolTip>t</ToolTip><Visibility>Guru</Visibility><pIsLocked>l</pIsLocked>"
                 "<Address>0x10</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>P</pPort>"
                 "<Cachable>NoCache</Cachable><PollingTime>1000</PollingTime><pInvalidator>i</pInvalidator>"
                 "<Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess><Unit>ms</Unit></IntReg>",
                 ""},
        RuleCase{"LengthBeforeAddress",
                 "<IntReg Name='r'><Length>4</Length><Address>0x10</Address><pPort>P</pPort></IntReg>", "stands after"},
        RuleCase{"InvalidatorAfterSign",
                 "<IntReg Name='r'><Address>0</Address><Length>4</Length><pPort>P</pPort><Sign>Signed</Sign>"
                 "<pInvalidator>i</pInvalidator></IntReg>",
                 "stands after"},
        RuleCase{"RegisterWithoutPort", "<StringReg Name='r'><Address>0</Address><Length>4</Length></StringReg>",
                 "pPort is missing"},
        RuleCase{"SoundInteger",
                 "<Integer Name='i'><DisplayName>d</DisplayName><ImposedAccessMode>RW</ImposedAccessMode>"
                 "<pInvalidator>x</pInvalidator><Streamable>Yes</Streamable><pValue>r</pValue><Min>0</Min>"
                 "<pMax>m</pMax><Representation>PureNumber</Representation><pSelected>a</pSelected>"
                 "<pSelected>b</pSelected></Integer>",
                 ""},
        RuleCase{"MinBeforeValue", "<Integer Name='i'><Min>0</Min><pValue>r</pValue></Integer>", "stands after"},
        RuleCase{"StreamableAfterValue", "<Integer Name='i'><pValue>r</pValue><Streamable>Yes</Streamable></Integer>",
                 "stands after"},
        RuleCase{"TwoToolTips", "<Integer Name='i'><ToolTip>a</ToolTip><ToolTip>b</ToolTip><Value>1</Value></Integer>",
                 "appears twice"},
        RuleCase{"ValueAndPValue", "<Integer Name='i'><Value>1</Value><pValue>r</pValue></Integer>", "appears twice"},
        RuleCase{
            "EntriesAfterValue",
            "<Enumeration Name='e'><pValue>r</pValue><EnumEntry Name='a'><Value>0</Value></EnumEntry></Enumeration>",
            "stands after"},
        RuleCase{"EnumerationWithoutEntries", "<Enumeration Name='e'><pValue>r</pValue></Enumeration>",
                 "EnumEntry is missing"},
        RuleCase{"CommandValueBeforeValue",
                 "<Command Name='c'><CommandValue>1</CommandValue><pValue>r</pValue></Command>", "stands after"},
        RuleCase{"ConverterFormulasSwapped",
                 "<Converter "
                 "Name='c'><FormulaFrom>TO</FormulaFrom><FormulaTo>FROM</FormulaTo><pValue>r</pValue></Converter>",
                 "stands after"},
        RuleCase{"VariableAfterFormula",
                 "<IntSwissKnife Name='s'><Formula>A</Formula><pVariable Name='A'>x</pVariable></IntSwissKnife>",
                 "stands after"},
        RuleCase{"UnknownElement", "<Integer Name='i'><Valeu>1</Valeu><Value>1</Value></Integer>", "not allowed"},
        RuleCase{"BadVisibility", "<Category Name='c'><Visibility>Hidden</Visibility></Category>", "invalid value"},
        RuleCase{"DecimalLookingEventIdIsHex", "<Port Name='p'><EventID>1234</EventID></Port>", ""},
        RuleCase{"EventIdInWholeBytes", "<Port Name='p'><EventID>04D2</EventID></Port>", ""},
        RuleCase{"EventIdWithHalfAByte", "<Port Name='p'><EventID>4D2</EventID></Port>", "invalid value"},
        RuleCase{"EventIdWithPrefix", "<Port Name='p'><EventID>0x4D2</EventID></Port>", "invalid value"},
        RuleCase{"EventIdAfterAvailability",
                 "<Port Name='p'><pIsAvailable>a</pIsAvailable><EventID>04D2</EventID></Port>", "stands after"},
        RuleCase{"UnknownKind", "<FloatReg Name='f'/>", "unknown node kind"}),
    Label);

TEST(ReferenceRules, PortReferenceMustNameAPort) {
    bool known = false;
    EXPECT_EQ(module_xml::FittingTargetKinds("IntReg", "pPort", known), std::set<std::string>{"Port"});
    EXPECT_TRUE(known);
}

TEST(ReferenceRules, StringValueMustNameAStringNode) {
    bool known = false;
    const std::set<std::string> kinds = module_xml::FittingTargetKinds("String", "pValue", known);
    EXPECT_TRUE(kinds.count("StringReg"));
    EXPECT_FALSE(kinds.count("IntReg"));
    const std::set<std::string> integerKinds = module_xml::FittingTargetKinds("Integer", "pValue", known);
    EXPECT_FALSE(integerKinds.count("StringReg"));
}

TEST(ReferenceRules, FormulaVariableMayNotNameABoolean) {
    bool known = false;
    const std::set<std::string> kinds = module_xml::FittingTargetKinds("IntSwissKnife", "pVariable", known);
    EXPECT_FALSE(kinds.count("Boolean"));
    EXPECT_TRUE(kinds.count("IntReg"));
    EXPECT_TRUE(kinds.count("Enumeration"));
}

TEST(ReferenceRules, UnknownReferenceElementIsReported) {
    bool known = true;
    module_xml::FittingTargetKinds("Integer", "pValu", known);
    EXPECT_FALSE(known);
}

}  // namespace

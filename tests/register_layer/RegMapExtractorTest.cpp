// Register names and addresses from GenApi descriptions.
#include <tarnoHostProducer/RegMapExtractor.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using ProducerHost::RegMapExtractor;
using Entries = std::vector<std::pair<std::string, uint64_t>>;

const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<RegisterDescription ModelName=\"M\" VendorName=\"V\" StandardNameSpace=\"None\" SchemaMajorVersion=\"1\" "
    "SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\" MajorVersion=\"1\" MinorVersion=\"0\" "
    "SubMinorVersion=\"0\" ToolTip=\"t\" ProductGuid=\"x\" VersionGuid=\"y\" "
    "xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">\n";
const char* const kTail = "</RegisterDescription>\n";

std::string doc(const std::string& body) { return kHead + body + kTail; }

std::string reg(const char* kind, const char* name, const std::string& inner) {
    return std::string("<") + kind + " Name=\"" + name + "\">" + inner + "<Length>4</Length><pPort>Device</pPort></" +
           kind + ">\n";
}
std::string addr(const char* text) { return std::string("<Address>") + text + "</Address>"; }

const std::string kNotSupportedTail =
    " not supported. Only register node with exactly one  'Address' child element are "
    "supported ";

// All entries in name order.
Entries entries(const RegMapExtractor::RegMap& map) {
    Entries out;
    for (const auto& e : map.left) out.emplace_back(e.first, e.second);
    return out;
}

Entries extract(const std::string& xml,
                RegMapExtractor::SharedAddresses shared = RegMapExtractor::SharedAddresses::Keep) {
    std::istringstream in(xml);
    return entries(*RegMapExtractor::extractRegisters(in, shared));
}

struct Good {
    const char* name;
    std::string xml;
    Entries expected;
};

class ExtractGood : public ::testing::TestWithParam<Good> {};

TEST_P(ExtractGood, Entries) { EXPECT_EQ(GetParam().expected, extract(GetParam().xml)); }

const std::string kStruct =
    "<StructReg Comment=\"Flags\"><Address>0x30</Address><Length>4</Length><pPort>Device</pPort>"
    "<Endianess>LittleEndian</Endianess>"
    "<StructEntry Name=\"FlagA\"><Bit>0</Bit></StructEntry>"
    "<StructEntry Name=\"FlagB\"><LSB>1</LSB><MSB>3</MSB></StructEntry></StructReg>\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ExtractGood,
    ::testing::Values(
        Good{"Hex", doc(reg("IntReg", "A", addr("0x00000200"))), {{"A", 512}}},
        Good{"Decimal", doc(reg("IntReg", "A", addr("512"))), {{"A", 512}}},
        Good{"Octal", doc(reg("IntReg", "A", addr("01000"))), {{"A", 512}}},
        Good{"LeadingBlanksAndTrailingText", doc(reg("IntReg", "A", addr("  0x200 "))), {{"A", 512}}},
        Good{"Full64Bits", doc(reg("IntReg", "A", addr("0xFFFFFFFFFFFFFFFF"))), {{"A", UINT64_MAX}}},
        Good{"EveryKind",
             doc(reg("IntReg", "I", addr("0x10")) + reg("MaskedIntReg", "M", addr("0x14")) +
                 reg("FloatReg", "F", addr("0x18")) + reg("StringReg", "S", addr("0x20"))),
             {{"F", 0x18}, {"I", 0x10}, {"M", 0x14}, {"S", 0x20}}},
        Good{"DuplicateNameFirstWins",
             doc(reg("IntReg", "X", addr("0x10")) + reg("FloatReg", "X", addr("0x20"))),
             {{"X", 0x10}}},
        // One address with several names, as masked registers share one word.
        Good{"SharedAddressKeepsEveryName",
             doc(reg("MaskedIntReg", "M1", addr("0x14")) + reg("MaskedIntReg", "M2", addr("0x14"))),
             {{"M1", 0x14}, {"M2", 0x14}}},
        Good{"SameAddressWrittenTwoWays",
             doc(reg("IntReg", "H", addr("0x1000")) + reg("FloatReg", "D", addr("4096"))),
             {{"D", 0x1000}, {"H", 0x1000}}},
        Good{"StructEntriesAtTheStructAddress", doc(kStruct), {{"FlagA", 0x30}, {"FlagB", 0x30}}},
        Good{"OtherNodesIgnored",
             doc("<Integer Name=\"N\"><pValue>A</pValue></Integer>"
                 "<Enumeration Name=\"E\"><EnumEntry Name=\"x\"><Value>0</Value></EnumEntry><pValue>A</pValue>"
                 "</Enumeration><Register Name=\"R\"><pAddress>A</pAddress><Length>4</Length></Register>"
                 "<Category Name=\"Root\"><pFeature>N</pFeature></Category>" +
                 reg("IntReg", "A", addr("4"))),
             {{"A", 4}}},
        Good{"NestedInGroups", doc("<Group Comment=\"g\">" + reg("IntReg", "A", addr("8")) + "</Group>"), {{"A", 8}}},
        Good{"EmptyDescription", doc(""), {}},
        // A downloaded file may end with filler zeros.
        Good{"TrailingZeros", doc(reg("IntReg", "A", addr("8"))) + std::string(3, '\0'), {{"A", 8}}}),
    [](const ::testing::TestParamInfo<Good>& info) { return std::string(info.param.name); });

struct Bad {
    const char* name;
    std::string xml;
    std::string message;
};

class ExtractBad : public ::testing::TestWithParam<Bad> {};

TEST_P(ExtractBad, ExactErrorText) {
    std::istringstream in(GetParam().xml);
    try {
        RegMapExtractor::extractRegisters(in);
        FAIL() << "extraction succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(GetParam().message, e.what());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExtractBad,
    ::testing::Values(
        Bad{"PAddress",
            doc(reg("IntReg", "A", addr("4")) + reg("IntReg", "P", addr("0x10") + "<pAddress>A</pAddress>")),
            "Register node P" + kNotSupportedTail},
        Bad{"NoAddress", doc(reg("StringReg", "S", "")), "Register node S" + kNotSupportedTail},
        Bad{"OnlyPAddress", doc(reg("IntReg", "P", "<pAddress>A</pAddress>")), "Register node P" + kNotSupportedTail},
        Bad{"TwoAddresses", doc(reg("FloatReg", "F", addr("1") + addr("2"))), "Register node F" + kNotSupportedTail},
        Bad{"MissingName", doc("<IntReg><Address>4</Address><Length>4</Length></IntReg>"),
            "Invalid register node. 'Name' attribute is missing"},
        Bad{"StructWithoutAddress",
            doc("<StructReg Comment=\"Flags\"><Length>4</Length><StructEntry Name=\"E\"><Bit>0</Bit></StructEntry>"
                "</StructReg>"),
            "Register node Flags" + kNotSupportedTail},
        Bad{"StructEntryWithoutName",
            doc("<StructReg Comment=\"Flags\"><Address>4</Address><StructEntry><Bit>0</Bit></StructEntry>"
                "</StructReg>"),
            "Invalid register node. 'Name' attribute is missing"},
        // The first bad node ends the walk: the later one is not reported.
        Bad{"FirstErrorWins", doc(reg("IntReg", "First", "") + "<IntReg><Address>4</Address></IntReg>"),
            "Register node First" + kNotSupportedTail}),
    [](const ::testing::TestParamInfo<Bad>& info) { return std::string(info.param.name); });

TEST(ExtractMalformed, ParseErrorText) {
    for (const std::string& xml :
         {std::string("<RegisterDescription><IntReg Name=\"A\">"), std::string(""), std::string("<a></b>")}) {
        std::istringstream in(xml);
        try {
            RegMapExtractor::extractRegisters(in);
            FAIL() << "parsed: " << xml;
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            const std::string prefix = "Failed to parse GenApi XML file. ";
            EXPECT_EQ(prefix, text.substr(0, prefix.size()));
            EXPECT_GT(text.size(), prefix.size()) << "the parser's own text follows";
        }
    }
}

TEST(ExtractAddressText, NotANumber) {
    EXPECT_THROW(extract(doc(reg("IntReg", "A", addr("Zebra")))), std::invalid_argument);
    EXPECT_THROW(extract(doc(reg("IntReg", "A", addr("")))), std::invalid_argument);
    EXPECT_THROW(extract(doc(reg("IntReg", "A", "<Address/>"))), std::invalid_argument);
    // A negative number would otherwise wrap into a huge address.
    EXPECT_THROW(extract(doc(reg("IntReg", "A", addr("-4")))), std::invalid_argument);
    EXPECT_THROW(extract(doc(reg("IntReg", "A", addr("0x1FFFFFFFFFFFFFFFF")))), std::out_of_range);
}

// Lookups: a name gives its address; an address gives its names in document order.
TEST(RegMapLookup, SharedAddressNamesInDocumentOrder) {
    std::istringstream in(doc(reg("MaskedIntReg", "Zeta", addr("0x14")) + reg("MaskedIntReg", "Alpha", addr("0x14")) +
                              reg("MaskedIntReg", "Mid", addr("0x14")) + reg("IntReg", "Other", addr("0x18")) +
                              kStruct));
    const auto map = RegMapExtractor::extractRegisters(in);
    EXPECT_EQ(0x14u, RegMapExtractor::addressOf(*map, "Alpha").value());
    EXPECT_EQ(0x14u, RegMapExtractor::addressOf(*map, "Zeta").value());
    EXPECT_EQ(0x30u, RegMapExtractor::addressOf(*map, "FlagB").value());
    EXPECT_FALSE(RegMapExtractor::addressOf(*map, "Nothing").has_value());
    EXPECT_EQ("Zeta", RegMapExtractor::firstNameAt(*map, 0x14).value());
    EXPECT_EQ((std::vector<std::string>{"Zeta", "Alpha", "Mid"}), RegMapExtractor::namesAt(*map, 0x14));
    EXPECT_EQ((std::vector<std::string>{"FlagA", "FlagB"}), RegMapExtractor::namesAt(*map, 0x30));
    EXPECT_FALSE(RegMapExtractor::firstNameAt(*map, 0x15).has_value());
    EXPECT_FALSE(RegMapExtractor::firstNameAt(*map, 0x13).has_value());
    EXPECT_TRUE(RegMapExtractor::namesAt(*map, 0x1C).empty());
}

// A table that keeps one name per address: the first in document order.
TEST(RegMapLookup, FirstOnlyKeepsTheFirstNameOfAnAddress) {
    const Entries got =
        extract(doc(reg("MaskedIntReg", "M1", addr("0x14")) + reg("MaskedIntReg", "M2", addr("0x14")) + kStruct),
                RegMapExtractor::SharedAddresses::FirstOnly);
    EXPECT_EQ((Entries{{"FlagA", 0x30}, {"M1", 0x14}}), got);
}

TEST(ExtractFromFile, ReadsTheFileAndNamesAMissingOne) {
    char path[] = "/tmp/regmapXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string xml = doc(reg("IntReg", "A", addr("0x44")));
    ASSERT_EQ(static_cast<ssize_t>(xml.size()), write(fd, xml.data(), xml.size()));
    close(fd);
    const auto map = RegMapExtractor::extractRegisters(std::string(path));
    std::remove(path);
    EXPECT_EQ((Entries{{"A", 0x44}}), entries(*map));
    try {
        RegMapExtractor::extractRegisters(std::string("/nonexistent/dir/none.xml"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Failed to open file /nonexistent/dir/none.xml", e.what());
    }
}

}  // namespace

// Dotted version numbers: parsing, extraction from free text, comparison.
#include <SupportLib/VersionNumber.h>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Util::VersionNumber;

struct ParseCase {
    std::string text;
    bool valid;
    std::vector<uint32_t> fields;
    std::string canonical;
};

class VersionParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(VersionParse, FieldsAndText) {
    const ParseCase& c = GetParam();
    for (int form = 0; form < 2; ++form) {
        VersionNumber v;
        if (form == 0) {
            v = VersionNumber(c.text);
        } else {
            v = VersionNumber(7, 7, 7);
            v = c.text;
        }
        EXPECT_EQ(c.valid, v.isValid()) << c.text;
        EXPECT_EQ(c.canonical, v.str()) << c.text;
        EXPECT_EQ(c.fields.size(), v.nFields());
        for (size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(c.fields[i], v.getField(i));
        EXPECT_EQ(0u, v.getField(c.fields.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionParse,
    ::testing::Values(ParseCase{"2.0", true, {2, 0}, "2.0"}, ParseCase{"02.010", true, {2, 10}, "2.10"},
                      ParseCase{"1.2.3.4.5.6", true, {1, 2, 3, 4, 5, 6}, "1.2.3.4.5.6"},
                      ParseCase{"4294967295.0", true, {4294967295u, 0}, "4294967295.0"},
                      ParseCase{"2", false, {}, "0.0.0.0"}, ParseCase{"2.", false, {}, "0.0.0.0"},
                      ParseCase{".2", false, {}, "0.0.0.0"}, ParseCase{" 2.0", false, {}, "0.0.0.0"},
                      ParseCase{"2.0 ", false, {}, "0.0.0.0"}, ParseCase{"v2.0", false, {}, "0.0.0.0"},
                      ParseCase{"2..0", false, {}, "0.0.0.0"}, ParseCase{"-2.0", false, {}, "0.0.0.0"},
                      ParseCase{"+2.0", false, {}, "0.0.0.0"}, ParseCase{"", false, {}, "0.0.0.0"},
                      // A field beyond 32 bits would wrap into a small one (4294967298 into 2).
                      ParseCase{"4294967298.0", false, {}, "0.0.0.0"},
                      ParseCase{"1.99999999999999999999999", false, {}, "0.0.0.0"}));

TEST(VersionNumber, ConstructedFromFields) {
    EXPECT_EQ("1.2", VersionNumber(1, 2).str());
    EXPECT_EQ("1.2.3", VersionNumber(1, 2, 3).str());
    EXPECT_EQ("1.2.3.4", VersionNumber(1, 2, 3, 4).str());
    EXPECT_EQ("1.2.3.4.5", VersionNumber(1, 2, 3, 4, 5).str());
    const VersionNumber v(1, 2, 3, 4);
    EXPECT_EQ(1u, v.getMajor());
    EXPECT_EQ(2u, v.getMinor());
    EXPECT_EQ(3u, v.getSubminor());
    EXPECT_EQ(4u, v.getPatch());
    EXPECT_FALSE(VersionNumber().isValid());
    EXPECT_EQ("0.0.0.0", VersionNumber().str());
    std::ostringstream os;
    os << VersionNumber("3.01");
    EXPECT_EQ("3.1", os.str());
}

struct ExtractCase {
    const char* name;
    std::string text;
    std::string version;  // canonical; "0.0.0.0" when none
    std::string before;
    std::string after;
};

class VersionExtract : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(VersionExtract, NumberAndSurroundings) {
    const ExtractCase& c = GetParam();
    std::string before = "untouched";
    std::string after = "untouched";
    const VersionNumber v = VersionNumber::extractFromString(c.text, &before, &after);
    EXPECT_EQ(c.version, v.str());
    EXPECT_EQ(c.before, before);
    EXPECT_EQ(c.after, after);
    EXPECT_EQ(c.version, VersionNumber::extractFromString(c.text).str()) << "without output strings";
}

const std::string kRegister = [] {
    std::string r = "FW 2.1.7 build";
    r.resize(256, '\0');
    return r;
}();

INSTANTIATE_TEST_SUITE_P(
    Table, VersionExtract,
    ::testing::Values(ExtractCase{"LabelAndSuffix", "Firmware V1.2.3-rc4", "1.2.3", "Firmware V", "-rc4"},
                      ExtractCase{"Whole", "2.0", "2.0", "", ""},
                      ExtractCase{"Leftmost", "a 1.2 b 3.4.5", "1.2", "a ", " b 3.4.5"},
                      ExtractCase{"SkipsLoneNumbers", "build 42 version 3.1", "3.1", "build 42 version ", ""},
                      ExtractCase{"SkipsDoubleDots", "1..2.3", "2.3", "1..", ""},
                      ExtractCase{"TrailingDotNotTaken", "v 1.2.", "1.2", "v ", "."},
                      ExtractCase{"SixFields", "x1.2.3.4.5.6y", "1.2.3.4.5.6", "x", "y"},
                      ExtractCase{"None", "no version here", "0.0.0.0", "untouched", "untouched"},
                      ExtractCase{"OnlyInteger", "release 7", "0.0.0.0", "untouched", "untouched"},
                      ExtractCase{"Empty", "", "0.0.0.0", "untouched", "untouched"},
                      // A register's NUL padding ends the text.
                      ExtractCase{"NulPaddedRegister", kRegister, "2.1.7", "FW ", " build"},
                      ExtractCase{"NumberBehindNul", std::string("FW\0 9.9", 7), "0.0.0.0", "untouched", "untouched"},
                      ExtractCase{"NumberCutByNul", std::string("1.2\0.3", 6), "1.2", "", ""},
                      ExtractCase{"OverlongField", "v 99999999999.1", "0.0.0.0", "v ", ""}),
    [](const ::testing::TestParamInfo<ExtractCase>& info) { return std::string(info.param.name); });

struct CompareCase {
    const char* a;
    const char* b;
    int result;
};

class VersionCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(VersionCompare, CompareAndOperators) {
    const CompareCase& c = GetParam();
    const VersionNumber a(c.a);
    const VersionNumber b(c.b);
    EXPECT_EQ(c.result, a.compare(b));
    EXPECT_EQ(-c.result, b.compare(a));
    EXPECT_EQ(c.result == 0, a == b);
    EXPECT_EQ(c.result != 0, a != b);
    EXPECT_EQ(c.result < 0, a < b);
    EXPECT_EQ(c.result > 0, a > b);
    EXPECT_EQ(c.result <= 0, a <= b);
    EXPECT_EQ(c.result >= 0, a >= b);
    // With a string on either side.
    EXPECT_EQ(c.result < 0, a < std::string(c.b));
    EXPECT_EQ(c.result < 0, std::string(c.a) < b);
    EXPECT_EQ(c.result == 0, a == std::string(c.b));
    EXPECT_EQ(c.result >= 0, std::string(c.a) >= b);
}

INSTANTIATE_TEST_SUITE_P(Table, VersionCompare,
                         ::testing::Values(CompareCase{"1.10", "1.9", 1}, CompareCase{"1.2", "1.2.0", 0},
                                           CompareCase{"1.2", "1.2.0.0", 0}, CompareCase{"1.2", "1.2.0.1", -1},
                                           CompareCase{"2.0", "2.0", 0}, CompareCase{"1.9.3", "2.0", -1},
                                           CompareCase{"2.0.0.1", "2.0", 1}, CompareCase{"3.0", "2.99.99", 1},
                                           CompareCase{"4294967295.0", "1.0", 1}));

// An invalid side: every operator is false, compare throws.
TEST(VersionCompare, InvalidOperands) {
    const VersionNumber invalid("2");
    const VersionNumber two("2.0");
    EXPECT_FALSE(invalid == two);
    EXPECT_FALSE(invalid != two);
    EXPECT_FALSE(invalid < two);
    EXPECT_FALSE(invalid > two);
    EXPECT_FALSE(invalid <= two);
    EXPECT_FALSE(invalid >= two);
    EXPECT_FALSE(invalid < std::string("2.0"));
    EXPECT_FALSE(invalid != std::string("2.0"));
    EXPECT_FALSE(two == std::string("x"));
    EXPECT_FALSE(two != std::string("x"));
    EXPECT_FALSE(std::string("") < two);
    try {
        invalid.compare(two);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Comparison of invalid version numbers is not defined.", e.what());
    }
    EXPECT_THROW(two.compare(invalid), std::runtime_error);
}

}  // namespace

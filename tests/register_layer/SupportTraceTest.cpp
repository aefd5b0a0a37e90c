// The support trace: its settings from the environment and the line it writes.
#include <SupportLib/Trace.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TraceCapture.h"

namespace {

using Util::Internal::TraceSettingFromEnv;
using Util::Internal::TraceSettingFromText;

struct SettingCase {
    const char* name;
    const char* text;  // null: variable absent
    uint32_t expected;
};

class TraceSetting : public ::testing::TestWithParam<SettingCase> {};

constexpr uint32_t kDefault = 0xFFFFFB97u;

TEST_P(TraceSetting, ParsedLikePercentI) {
    const SettingCase& c = GetParam();
    EXPECT_EQ(c.expected, TraceSettingFromText(c.text, kDefault));
    // The same through the environment.
    const char* var = "REGISTER_LAYER_TEST_TRACE_SETTING";
    if (c.text == nullptr) {
        unsetenv(var);
    } else {
        setenv(var, c.text, 1);
    }
    EXPECT_EQ(c.expected, TraceSettingFromEnv(var, kDefault));
    unsetenv(var);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TraceSetting,
    ::testing::Values(SettingCase{"Absent", nullptr, kDefault}, SettingCase{"Empty", "", kDefault},
                      SettingCase{"Decimal", "2", 2}, SettingCase{"Hex", "0x1", 1},
                      SettingCase{"HexUpper", "0XFF", 0xFF}, SettingCase{"Octal", "010", 8},
                      SettingCase{"Zero", "0", 0}, SettingCase{"FullMask", "0xFFFFFFFF", 0xFFFFFFFF},
                      SettingCase{"Negative", "-1", 0xFFFFFFFF}, SettingCase{"Plus", "+5", 5},
                      SettingCase{"LeadingBlanks", "  7", 7}, SettingCase{"TrailingText", "12abc", 12},
                      SettingCase{"NoDigits", "all", kDefault}, SettingCase{"SignOnly", "-", kDefault},
                      SettingCase{"Beyond32Bits", "0x1FFFFFFFF", 0xFFFFFFFF},
                      SettingCase{"BeyondLongLong", "99999999999999999999999", kDefault}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

TEST(SupportTrace, DefaultsWhenTheEnvironmentIsSilent) {
    // The test runs without the variables (CTest does not set them).
    if (std::getenv("TRACE_CATEGORIES") == nullptr) {
        EXPECT_EQ(kDefault, Util::Internal::TraceCategories);
    }
    if (std::getenv("TRACE_LEVEL") == nullptr) {
        EXPECT_EQ(4u, Util::Internal::TraceLevel);
    }
}

TEST(SupportTrace, GateIsCategoryBitAndMinimumLevel) {
    TraceCapture trace(0x14, 2);
    EXPECT_TRUE(Util::Internal::TraceOn(0x04, 2));
    EXPECT_TRUE(Util::Internal::TraceOn(0x10, 1));
    EXPECT_FALSE(Util::Internal::TraceOn(0x04, 3));
    EXPECT_FALSE(Util::Internal::TraceOn(0x08, 1));
    // With the defaults both categories in use pass at level 2.
    Util::Internal::TraceCategories = kDefault;
    Util::Internal::TraceLevel = 4;
    EXPECT_TRUE(Util::Internal::TraceOn(0x04, 2));
    EXPECT_TRUE(Util::Internal::TraceOn(0x10, 2));
    // A level of 1 switches the level-2 lines off.
    Util::Internal::TraceLevel = 1;
    EXPECT_FALSE(Util::Internal::TraceOn(0x04, 2));
}

// One line: local time "YYYY-MM-DD HH:MM:SS", ": ", the message. The function filters nothing.
TEST(SupportTrace, LineFormat) {
    TraceCapture trace(0, 0);
    Util::Internal::Trace(2, 0x04, "file.cpp", 12, "function", "a message with %s and {}");
    UTIL_TRACE(2, 0x04, std::string("gated away"));
    EXPECT_EQ(std::vector<std::string>{"a message with %s and {}"}, trace.messages());
    EXPECT_EQ(19u + 2u + 24u + 1u, trace.raw().size());
}

}  // namespace

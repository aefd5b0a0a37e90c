// The firmware test at open: 2.0 or later, with the texts a refusal reports.
#include "FirmwareVersionCheck.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace {

struct FirmwareCase {
    const char* name;
    std::string text;  // the register's bytes
    bool supported;
    std::string message;
};

// Test names show the case, not its bytes.
void PrintTo(const FirmwareCase& c, std::ostream* os) { *os << c.name; }

class FirmwareVersions : public ::testing::TestWithParam<FirmwareCase> {};

TEST_P(FirmwareVersions, AreJudged) {
    const FirmwareCase& c = GetParam();
    std::string register256 = c.text;
    register256.resize(256, '\0');
    std::string message = "untouched";
    EXPECT_EQ(ProducerHost::IsFirmwareSupported(register256, &message), c.supported);
    EXPECT_EQ(message, c.supported ? "untouched" : c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirmwareVersions,
    ::testing::Values(
        FirmwareCase{"TooOld", "1.9.3", false,
                     "Device not supported. Firmware 1.9.3 is too old. Minumum required firmware version is 2.0."},
        FirmwareCase{"Minimum", "2.0", true, ""}, FirmwareCase{"Newer", "2.0.0.1", true, ""},
        FirmwareCase{"InText", "tarno fw 2.4.1-rc2 (build 77)", true, ""},
        FirmwareCase{"TenIsAboveNine", "1.10", false,
                     "Device not supported. Firmware 1.10 is too old. Minumum required firmware version is 2.0."},
        FirmwareCase{"NoDigits", "release", false,
                     "Unexpected format of device firmware version. Device returned release as version."},
        FirmwareCase{"Empty", "", false, "Unexpected format of device firmware version. Device returned  as version."},
        // Bytes behind the terminator are left-overs, not part of the version.
        FirmwareCase{"DigitsAfterNul", std::string("release\0 2.5.0", 14), false,
                     "Unexpected format of device firmware version. Device returned release as version."},
        FirmwareCase{"OldBeforeNulNewAfter", std::string("1.2\0 3.0", 8), false,
                     "Device not supported. Firmware 1.2 is too old. Minumum required firmware version is 2.0."}),
    [](const ::testing::TestParamInfo<FirmwareCase>& info) { return std::string(info.param.name); });

TEST(FirmwareVersion, FullRegisterWithoutNulIsRead) {
    std::string text(256, 'x');
    text.replace(250, 3, "2.1");
    EXPECT_TRUE(ProducerHost::IsFirmwareSupported(text, nullptr));
}

}  // namespace

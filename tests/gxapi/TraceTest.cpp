// Runs with GXAPI_TRACE_FLAGS=0x1f and GXAPI_TRACE_LEVEL=2 (set by CTest):
// failures of every category are printed, nothing else.
#include "gxapi/GxStatus.h"
#include "gxapi/GxTrace.h"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(GxTrace, SettingParser) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {{"0x1f", 0x1f}, {"31", 31}, {"017", 15}, {"2", 2}, {"abc", 0}, {"", 0}, {nullptr, 0}, {"-1", -1}};
    for (const auto& c : cases) EXPECT_EQ(GxImp::ParseTraceSetting(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(GxTrace, EnvironmentSelectsFailuresOnly) {
    ASSERT_EQ(GxTraceFlags, 0x1fu) << "run through CTest, which sets GXAPI_TRACE_FLAGS";
    ASSERT_EQ(GxTraceLevel, 2);
    for (uint32_t category :
         {GX_TRACE_PLATFORM, GX_TRACE_DISCOVERY, GX_TRACE_CONTROL, GX_TRACE_STREAM, GX_TRACE_MESSAGE}) {
        EXPECT_TRUE(GxImp::TraceEnabled(category, GX_TRACE_FAILURE));
        EXPECT_FALSE(GxImp::TraceEnabled(category, GX_TRACE_WARNING));
        EXPECT_FALSE(GxImp::TraceEnabled(category, GX_TRACE_PROGRESS));
    }
    EXPECT_FALSE(GxImp::TraceEnabled(0x20, GX_TRACE_FAILURE));

    testing::internal::CaptureStderr();
    char* text = nullptr;
    GxDecodeGxStatus(0xE102006E, &text);  // a failure-level line in category 1
    GX_TRACE(GX_TRACE_CONTROL, GX_TRACE_PROGRESS, "progress line that must not appear");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("Failed to retrieve GX status message for code 0xe102006e"), std::string::npos) << output;
    EXPECT_EQ(output.find("progress line"), std::string::npos);
}

TEST(GxTrace, LineFormatAndTruncation) {
    testing::internal::CaptureStderr();
    GxTrace("[%s] ", "prefix", "value %d", 42);
    std::string output = testing::internal::GetCapturedStderr();
    // dd.mm.yyyy hh:mm:ss.uuuuuu message
    ASSERT_GE(output.size(), 27u);
    EXPECT_EQ(output[2], '.');
    EXPECT_EQ(output[5], '.');
    EXPECT_EQ(output[10], ' ');
    EXPECT_EQ(output[19], '.');
    EXPECT_EQ(output.substr(27), "[prefix] value 42\n");

    const std::string longText(2000, 'a');
    testing::internal::CaptureStderr();
    GxTrace(nullptr, nullptr, "%s", longText.c_str());
    output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.size(), 27u + 511u + 1u);

    testing::internal::CaptureStderr();
    GxTrace("%s", longText.c_str(), "tail");
    output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.find("tail"), std::string::npos);  // a full prefix leaves no room
    EXPECT_EQ(output.size(), 27u + 511u + 1u);
}
}  // namespace

#include "gxapi/GxLibrary.h"
#include "gxapi/GxMessages.h"
#include "gxapi/GxStatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
struct GvCase {
    GEV_STATUS device;
    GXSTATUS expected;
};

TEST(GxStatus, FromDeviceStatus) {
    const GvCase cases[] = {{0x0000, 0x00000000}, {0x8006, 0xE1018006}, {0x0100, 0x61010100},
                            {0x8001, 0xE1018001}, {0x8FFF, 0xE1018FFF}, {0x7FFF, 0x61017FFF}};
    for (const GvCase& c : cases) EXPECT_EQ(GxStatusFromGv(c.device), c.expected) << std::hex << c.device;
}

TEST(GxStatus, ToDeviceStatus) {
    const struct {
        GXSTATUS status;
        GEV_STATUS expected;
    } cases[] = {{0, 0},
                 {0xE1018003, 0x8003},
                 {0x61010100, 0x0100},
                 {0xE1000007, 0x8008},
                 {0xE102006E, 0x8008},
                 {0x21000001, 0x8008}};
    for (const auto& c : cases) EXPECT_EQ(GevStatusFromGx(c.status), c.expected) << std::hex << c.status;
}

TEST(GxStatus, FromErrnoAndSocket) {
    EXPECT_EQ(GxStatusFromSocket(110), 0xE102006Eu);
    EXPECT_EQ(GxStatusFromErrno(4), 0xE1020004u);
    EXPECT_EQ(GxStatusFromErrno(0xFFFF), 0xE102FFFFu);
    errno = 13;
    EXPECT_EQ(GxGetSocketError(), 13u);
    EXPECT_STRNE(GxDecodeErrnoError(13), "");
    EXPECT_STRNE(GxDecodeSocketError(110), "");
}

struct MessageCase {
    GXSTATUS status;
    const char* text;  // nullptr: no text
};

const MessageCase kMessageCases[] = {
    {0x21000001, "False."},
    {0xE1000002, "Response header not completely supplied."},
    {0xE100000A, "Response header not completely supplied."},
    {0xE100000C, "Requested data not completely supplied."},
    {0xE100000D, "Requested data not completely supplied."},
    {0xE1000016, "The control channel is already disconnected."},
    {0xE1000017, "The buffer was cancelled."},
    {0xE100001E, "Uninitialized status"},
    {0xE1018006, "An attempt was made to access an address location which is currently/momentary not accessible."},
    {0xE101800B, "Timeout, no message received."},
    {0xE1018FFF, "Generic GigE Vision error."},
    {0x00000000, nullptr},
    {0xE1000001, nullptr},
    {0xE100001F, nullptr},
    {0xE101800F, nullptr},
    {0xE102006E, nullptr},
};

TEST(GxStatus, MessageTable) {
    for (const MessageCase& c : kMessageCases) {
        char* text = mcgx::GetMessage(c.status, 0);
        if (!c.text) {
            EXPECT_EQ(text, nullptr) << std::hex << c.status;
            continue;
        }
        ASSERT_NE(text, nullptr) << std::hex << c.status;
        EXPECT_STREQ(text, c.text);
        mcgx::FreeMessage(text);
    }
}

TEST(GxStatus, EveryGigEVisionCodeHasText) {
    for (GEV_STATUS code : {0x8001, 0x8002, 0x8003, 0x8004, 0x8005, 0x8006, 0x8007, 0x8008, 0x8009, 0x800A, 0x800B,
                            0x800C, 0x800D, 0x800E, 0x8013, 0x8015, 0x8016, 0x8FFF})
        EXPECT_NE(mcgx::FindMessage(GxStatusFromGv(code)), nullptr) << std::hex << code;
    size_t longest = 0;
    for (GXSTATUS s = 0xE1000000; s <= 0xE1000020; ++s)
        if (const char* t = mcgx::FindMessage(s)) longest = std::max(longest, std::strlen(t));
    EXPECT_EQ(longest, 365u);  // a 1024-byte caller buffer always suffices
}

TEST(GxStatus, BadHeaderTextNamesTheProtocol) {
    const char* text = mcgx::FindMessage(GxStatusFromGv(0x800E));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "The message header is not valid. Some of its fields do not match the GigE Vision protocol.");
}

TEST(GxStatus, DecodeAndFree) {
    char* text = nullptr;
    EXPECT_EQ(GxDecodeGxStatus(0xE1000007, &text), 0u);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "The requested operation timed out.");
    GxFreeMessage(text);
    GxFreeMessage(nullptr);
    text = reinterpret_cast<char*>(1);
    EXPECT_EQ(GxDecodeGxStatus(0xE102006E, &text), GX_STATUS_FALSE);
    EXPECT_EQ(text, nullptr);
}

TEST(GxStatus, GetStatusMessageSizes) {
    size_t length = 0;
    EXPECT_EQ(Gx::GetStatusMessage(0xE1000017, nullptr, 0, &length), 0u);
    EXPECT_EQ(length, 25u);

    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Gx::GetStatusMessage(0xE1000017, buffer, 25, nullptr), 0u);
    EXPECT_STREQ(buffer, "The buffer was cancelled.");
    EXPECT_EQ(buffer[26], 'x');  // 26 bytes copied, not more

    std::memset(buffer, 'x', sizeof buffer);
    length = 0;
    EXPECT_EQ(Gx::GetStatusMessage(0xE1000017, buffer, 24, &length), GX_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(length, 25u);

    EXPECT_EQ(Gx::GetStatusMessage(0xE1000017, nullptr, 5, &length), GX_E_INVALID_PARAMETER);
}

TEST(GxStatus, GetStatusMessageWithoutText) {
    char buffer[1024] = {};
    size_t length = 77;
    EXPECT_EQ(Gx::GetStatusMessage(0xE102006E, buffer, sizeof buffer, &length), GX_STATUS_FALSE);
    EXPECT_EQ(length, 77u);
    EXPECT_STREQ(buffer, "");
}

TEST(GxStatus, SharedTextsAreEqual) {
    char a[128] = {};
    char b[128] = {};
    EXPECT_EQ(Gx::GetStatusMessage(0xE1000002, a, sizeof a - 1, nullptr), 0u);
    EXPECT_EQ(Gx::GetStatusMessage(0xE100000A, b, sizeof b - 1, nullptr), 0u);
    EXPECT_STREQ(a, b);
}

TEST(GxStatus, Utf8Sanitizer) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // well-formed 2-byte sequences kept
        {"a\xFF"
         "b",
         "a\xED\xB3\xBF"
         "b"},                                                     // U+DCFF
        {"\xC3", "\xED\xB3\x83"},                                  // truncated sequence
        {"\xC0\xAF", "\xED\xB3\x80\xED\xB2\xAF"},                  // overlong form: both bytes escaped
        {"\xED\xA0\x80", "\xED\xB3\xAD\xED\xB2\xA0\xED\xB2\x80"},  // encoded surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // 4-byte sequence kept
    };
    for (const auto& c : cases) EXPECT_EQ(GxImp::SanitizeUtf8(c.in), std::string(c.out)) << c.in;
}

TEST(GxLibrary, VersionAndExit) {
    uint32_t major = 0;
    uint32_t minor = 0;
    EXPECT_EQ(Gx::GetVersion(&major, &minor), 0u);
    EXPECT_EQ(major, 10u);
    EXPECT_EQ(minor, 5u);
    EXPECT_EQ(Gx::GetVersion(nullptr, nullptr), 0u);
    EXPECT_EQ(Gx::Exit(), 0u);
}

TEST(GxLibrary, BroadcastBufferSizeParsing) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"262144", 262144}, {"0", 0},        {"-5", 0},   {"abc", 0}, {"", 0},
                 {"99999999999", 0}, {"123abc", 123}, {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GxImp::ParseBroadcastRecvBufSize(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(GxLibrary, InitReadsTheEnvironment) {
    unsetenv("KIVRA_BROADCAST_RECV_BUF_SIZE");
    EXPECT_EQ(Gx::Init(), 0u);
    EXPECT_EQ(GxImp::BroadcastSocketRecvBufSize(), GxImp::kDefaultBroadcastSocketRecvBufSize);
    for (const char* ignored : {"0", "-1", "text"}) {
        setenv("KIVRA_BROADCAST_RECV_BUF_SIZE", ignored, 1);
        EXPECT_EQ(Gx::Init(), 0u);
        EXPECT_EQ(GxImp::BroadcastSocketRecvBufSize(), 65536) << ignored;
    }
    setenv("KIVRA_BROADCAST_RECV_BUF_SIZE", "262144", 1);
    EXPECT_EQ(Gx::Init(), 0u);
    EXPECT_EQ(GxImp::BroadcastSocketRecvBufSize(), 262144);
    unsetenv("KIVRA_BROADCAST_RECV_BUF_SIZE");
}
}  // namespace

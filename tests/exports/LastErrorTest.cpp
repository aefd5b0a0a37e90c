// The last-error store and its reader, the code texts, the environment number parser.
#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/LastError.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

TEST(LastError, SizeProtocolOfTheReader) {
    std::thread([] {
        GC_ERROR code = 1;
        size_t size = 0;
        // A thread without a record reads as no error.
        EXPECT_EQ(GetLastError(&code, nullptr, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(code, GC_ERR_SUCCESS);
        EXPECT_EQ(size, 9u);
        char text[16];
        std::memset(text, 'x', sizeof(text));
        size = 4;
        EXPECT_EQ(GetLastError(&code, text, &size), GC_ERR_BUFFER_TOO_SMALL);
        EXPECT_STREQ(text, "No ");
        EXPECT_EQ(size, 9u);
        std::memset(text, 'x', sizeof(text));
        size = 0;
        EXPECT_EQ(GetLastError(&code, text, &size), GC_ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(text[0], 'x') << "nothing is written into a zero-size buffer";
        EXPECT_EQ(size, 9u);
        size = 9;
        EXPECT_EQ(GetLastError(&code, text, &size), GC_ERR_SUCCESS);
        EXPECT_STREQ(text, "No Error");
        void* allOnes = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));
        EXPECT_EQ(GetLastError(static_cast<GC_ERROR*>(allOnes), text, &size), GC_ERR_INVALID_PARAMETER);
        EXPECT_EQ(GetLastError(&code, text, static_cast<size_t*>(allOnes)), GC_ERR_INVALID_PARAMETER);
    }).join();
}

TEST(LastError, AlreadySetLeavesTheRecordAlone) {
    std::thread([] {
        EXPECT_EQ(SetLastError(cLastErrorAlreadySet), cLastErrorAlreadySet);
        GC_ERROR code = 1;
        size_t size = 0;
        GetLastError(&code, nullptr, &size);
        EXPECT_EQ(code, GC_ERR_SUCCESS) << "no record was created";
        EXPECT_EQ(SetLastError(GC_ERR_IO, "link down"), GC_ERR_IO);
        EXPECT_EQ(SetLastError(cLastErrorAlreadySet), GC_ERR_IO);
        char text[32];
        size = sizeof(text);
        GetLastError(&code, text, &size);
        EXPECT_EQ(code, GC_ERR_IO);
        EXPECT_STREQ(text, "link down");
        SetLastError(GC_ERR_SUCCESS, "No Error");
        EXPECT_EQ(SetLastError(cLastErrorAlreadySet), GC_ERR_ERROR);
        DeleteLastErrorData();
        GetLastError(&code, nullptr, &size);
        EXPECT_EQ(code, GC_ERR_SUCCESS);
    }).join();
}

TEST(LastError, CodeTexts) {
    const struct {
        GC_ERROR code;
        const char* text;
    } rows[] = {
        {0, "No Error"},
        {-1001, "Unspecified runtime error"},
        {-1002, "Module not initialized"},
        {-1008, "The function has no data to work on"},
        {-1015, "A given address is out of range or invalid for internal reasons"},
        {-1016, "Unknown error"},
        {-1019, "Unknown error"},
        {-1022, "Unknown error"},
        {-1, "Unknown error"},
        {-9999, "Unknown error"},
        {-10000, "Implementation specific error occurred"},
        {-10001, "Implementation specific error occurred"},
        {5, "Invalid error code"},
    };
    for (const auto& row : rows) {
        EXPECT_STREQ(ErrorCodeToString(row.code), row.text) << row.code;
    }
}

TEST(TraceSettings, EnvironmentNumbersParseLikePercentIWithoutOverflow) {
    const struct {
        const char* value;
        unsigned int expected;
    } rows[] = {
        {"0x402", 0x402u},
        {"abc", 0xFFFFFBFDu},
        {"-1", 0xFFFFFFFFu},
        {"010", 8u},
        {"12junk", 12u},
        {"  7", 7u},
        {"0xFFFFFFFF", 0xFFFFFFFFu},
        {"99999999999", static_cast<unsigned int>(99999999999ull & 0xFFFFFFFFull)},
        {"999999999999999999999999", 0xFFFFFFFFu - 0x402u},
        {"", 0xFFFFFFFFu - 0x402u},
        {"+", 0xFFFFFFFFu - 0x402u},
    };
    for (const auto& row : rows) {
        const unsigned int def = (std::string(row.value) == "abc") ? 0xFFFFFBFDu : 0xFFFFFFFFu - 0x402u;
        setenv("GENTL_TEST_FLAGS", row.value, 1);
        EXPECT_EQ(FlagsFromEnvVar("GENTL_TEST_FLAGS", def), row.expected) << row.value;
    }
    unsetenv("GENTL_TEST_FLAGS");
    EXPECT_EQ(FlagsFromEnvVar("GENTL_TEST_FLAGS", 3u), 3u);
}

TEST(TraceSettings, DefaultsWhenTheEnvironmentIsSilent) {
    if (std::getenv("GENTL_TRACE_FLAGS") != nullptr || std::getenv("GENTL_TRACE_LEVEL") != nullptr) {
        GTEST_SKIP() << "trace environment set by the caller";
    }
    EXPECT_EQ(GenTLTraceFlags, 0xFFFFFBFDu);
    EXPECT_EQ(GenTLTraceLevel, 3u);
}

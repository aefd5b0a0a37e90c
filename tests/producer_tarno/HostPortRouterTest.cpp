// Routing of the ToF remote port: which accesses the host register table serves, which go
// to the camera, and what a refusal reports.
#include "HostPortRouter.h"

#include <GenTLProducerBase/LastError.h>
#include <RegisterMap/DynamicLengthArrayRegister.h>
#include <RegisterMap/Register.h>

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using ProducerHost::CHostPortRouter;

namespace {

const uint64_t cDescription = 0xC00C0000;
const uint64_t cScalar = 0x1000050;
const uint64_t cCamera = 0x2000;
const char cDescriptionText[] = "0123456789ABCDEF";

enum Source { Host, Camera, Nobody };

struct RouteCase {
    const char* name;
    bool write;
    uint64_t address;
    size_t size;
    uint32_t value;  // written (little-endian) for writes
    GC_ERROR result;
    Source source;
    std::string readBack;  // expected bytes of a successful read
    GC_ERROR lastError;    // expected last error code after a refusal
};

// Test names show the case, not its bytes.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class HostPortRouting : public ::testing::TestWithParam<RouteCase> {
protected:
    void SetUp() override {
        table = std::make_shared<register_layer::RegisterMap>();
        auto description = std::make_shared<register_layer::DynamicLengthArrayRegister>(cDescription, 16);
        ASSERT_TRUE(description->write(cDescriptionText, 16, 0));
        table->addRegister(description);
        table->addRegister(std::make_shared<register_layer::Register<unsigned int>>(
            cScalar, [this] { return scalar; },
            [this](unsigned int v) {
                if (v == 3) {
                    SetLastError(GC_ERR_INVALID_VALUE, "Rejected invalid value '3' for ComponentSelector");
                    throw std::runtime_error("rejected");
                }
                scalar = v;
            }));
        router.reset(new CHostPortRouter(
            table,
            [this](uint64_t, void* buffer, size_t* size) {
                ++cameraReads;
                std::memset(buffer, 0xCC, *size);
                return GC_ERR_SUCCESS;
            },
            [this](uint64_t, const void*, size_t*) {
                ++cameraWrites;
                return GC_ERR_SUCCESS;
            }));
        router->SetReadOnlyRange(cDescription, 16);
    }

    std::shared_ptr<register_layer::RegisterMap> table;
    std::unique_ptr<CHostPortRouter> router;
    unsigned int scalar = 7;
    int cameraReads = 0;
    int cameraWrites = 0;
};

TEST_P(HostPortRouting, GoesWhereItBelongs) {
    const RouteCase& c = GetParam();
    SetLastError(GC_ERR_SUCCESS, "");
    std::vector<uint8_t> bytes(c.size, 0);
    if (c.write && c.size >= 4) std::memcpy(bytes.data(), &c.value, 4);
    size_t size = c.size;
    const GC_ERROR rc =
        c.write ? router->Write(c.address, bytes.data(), &size) : router->Read(c.address, bytes.data(), &size);
    EXPECT_EQ(rc, c.result);
    const int cameraAccesses = cameraReads + cameraWrites;
    EXPECT_EQ(cameraAccesses, c.source == Camera ? 1 : 0)
        << "the camera was " << (cameraAccesses ? "" : "not ") << "asked";
    if (!c.write && rc == GC_ERR_SUCCESS && !c.readBack.empty()) {
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.readBack);
    }
    if (rc == cLastErrorAlreadySet) {
        GC_ERROR code = 0;
        char text[256] = {0};
        size_t textSize = sizeof(text);
        GetLastError(&code, text, &textSize);
        EXPECT_EQ(code, c.lastError) << text;
        EXPECT_STRNE(text, "");
    }
}

std::string Le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

INSTANTIATE_TEST_SUITE_P(
    Table, HostPortRouting,
    ::testing::Values(
        RouteCase{"DescriptionStart", false, cDescription, 4, 0, GC_ERR_SUCCESS, Host, "0123", 0},
        RouteCase{"DescriptionInside", false, cDescription + 4, 4, 0, GC_ERR_SUCCESS, Host, "4567", 0},
        RouteCase{"DescriptionLastChunk", false, cDescription + 12, 4, 0, GC_ERR_SUCCESS, Host, "CDEF", 0},
        RouteCase{"DescriptionOddTail", false, cDescription + 13, 3, 0, GC_ERR_SUCCESS, Host, "DEF", 0},
        RouteCase{"DescriptionPastEnd", false, cDescription + 12, 8, 0, cLastErrorAlreadySet, Nobody, "",
                  GC_ERR_INVALID_ADDRESS},
        RouteCase{"ScalarRead", false, cScalar, 4, 0, GC_ERR_SUCCESS, Host, Le32(7), 0},
        RouteCase{"ScalarTail", false, cScalar + 2, 2, 0, GC_ERR_SUCCESS, Host, std::string(2, '\0'), 0},
        RouteCase{"CameraRead", false, cCamera, 4, 0, GC_ERR_SUCCESS, Camera, "\xCC\xCC\xCC\xCC", 0},
        RouteCase{"ReadJustBehindScalar", false, cScalar + 4, 4, 0, GC_ERR_SUCCESS, Camera, "", 0},
        RouteCase{"ScalarWrite", true, cScalar, 4, 5, GC_ERR_SUCCESS, Host, "", 0},
        RouteCase{"ScalarWriteRefused", true, cScalar, 4, 3, cLastErrorAlreadySet, Nobody, "", GC_ERR_INVALID_VALUE},
        RouteCase{"ScalarPartialWrite", true, cScalar + 2, 2, 0, cLastErrorAlreadySet, Nobody, "",
                  GC_ERR_INVALID_ADDRESS},
        RouteCase{"DescriptionWrite", true, cDescription, 4, 1, cLastErrorAlreadySet, Nobody, "", GC_ERR_ACCESS_DENIED},
        RouteCase{"DescriptionWriteInside", true, cDescription + 8, 4, 1, cLastErrorAlreadySet, Nobody, "",
                  GC_ERR_ACCESS_DENIED},
        RouteCase{"CameraWrite", true, cCamera, 4, 1, GC_ERR_SUCCESS, Camera, "", 0}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST_F(HostPortRouting, WrittenValueReachesTheHostRegisterOnly) {
    const uint32_t value = 5;
    size_t size = 4;
    ASSERT_EQ(router->Write(cScalar, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(scalar, 5u);
    ASSERT_NE(router->Write(cScalar, "\x03\0\0\0", &size), GC_ERR_SUCCESS);
    EXPECT_EQ(scalar, 5u);
    EXPECT_EQ(cameraWrites, 0);
}

TEST_F(HostPortRouting, ChunkedDescriptionReadNeverShowsCameraMemory) {
    std::string whole;
    for (uint64_t offset = 0; offset < 16; offset += 4) {
        char chunk[4];
        size_t size = 4;
        ASSERT_EQ(router->Read(cDescription + offset, chunk, &size), GC_ERR_SUCCESS);
        whole.append(chunk, 4);
    }
    EXPECT_EQ(whole, cDescriptionText);
    EXPECT_EQ(cameraReads, 0);
}

TEST_F(HostPortRouting, NullArgumentsAreRefused) {
    size_t size = 4;
    EXPECT_EQ(router->Read(cScalar, nullptr, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(router->Write(cScalar, "\0\0\0\0", nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(cameraReads + cameraWrites, 0);
}

}  // namespace

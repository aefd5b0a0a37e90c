#include "BedConsumerTest.h"

#include <cstdlib>

using namespace GenTL;

std::string BedEnv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v != nullptr ? v : "";
}

CBedConsumerTest::CBedConsumerTest(const std::string& target, const std::string& interfaceId)
    : gentl(target), m_interfaceId(interfaceId) {}

void CBedConsumerTest::SetUp() {
    if (BedEnv("NETBED") != "1") GTEST_SKIP() << "needs the network test bed";
    ASSERT_TRUE(gentl.IsLoaded());
    ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.TLOpen(&hTL), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.TLUpdateInterfaceList(hTL, nullptr, 0), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.TLOpenInterface(hTL, m_interfaceId.c_str(), &hIF), GC_ERR_SUCCESS);
}

void CBedConsumerTest::TearDown() {
    if (hTL != nullptr) {
        EXPECT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
    }
}

std::string CBedConsumerTest::FindDevice(const std::string& serial) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(gentl.IFUpdateDeviceList(hIF, nullptr, 500), GC_ERR_SUCCESS);
        uint32_t count = 0;
        EXPECT_EQ(gentl.IFGetNumDevices(hIF, &count), GC_ERR_SUCCESS);
        for (uint32_t i = 0; i < count; ++i) {
            char id[256] = {0};
            size_t size = sizeof(id);
            EXPECT_EQ(gentl.IFGetDeviceID(hIF, i, id, &size), GC_ERR_SUCCESS);
            if (std::string(id).find("(" + serial + ")") != std::string::npos) return id;
        }
    }
    return "";
}

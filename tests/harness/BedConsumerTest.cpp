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
    for (int attempt = 0; attempt < 3; ++attempt)
        for (const std::string& id : gentl.DeviceIds(hIF, 500))
            if (id.find("(" + serial + ")") != std::string::npos) return id;
    return "";
}

#include "BedConsumerTest.h"

#include <cstdlib>

using namespace GenTL;

std::string BedEnv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v != nullptr ? v : "";
}

void CBedConsumerTest::SetUp() {
    if (BedEnv("NETBED") != "1") GTEST_SKIP() << "needs the network test bed";
    ASSERT_TRUE(gentl.IsLoaded());
    ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.TLOpen(&hTL), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.TLUpdateInterfaceList(hTL, nullptr, 0), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.TLOpenInterface(hTL, "Korvel GEV GenTL Interface Module", &hIF), GC_ERR_SUCCESS);
}

void CBedConsumerTest::TearDown() {
    if (hTL != nullptr) {
        EXPECT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
    }
}

#include "ConsumerHarness.h"

#include <gtest/gtest.h>

#include <vector>

using namespace GenTL;

std::string ProducerPath(const std::string& target) { return std::string(GENTL_BUILD_DIR) + "/" + target + ".cti"; }

CConsumerHarness::CConsumerHarness(const std::string& target) {
    const std::string path = ProducerPath(target);
    EXPECT_TRUE(Load(path)) << path << ": " << Error();
}

GC_ERROR CConsumerHarness::LastErrorCode() {
    GC_ERROR code = 0;
    size_t size = 0;
    GCGetLastError(&code, nullptr, &size);
    return code;
}

std::string CConsumerHarness::LastErrorText() {
    GC_ERROR code = 0;
    size_t size = 0;
    if (GCGetLastError(&code, nullptr, &size) != GC_ERR_SUCCESS) {
        return std::string();
    }
    std::vector<char> text(size + 1, '\0');
    GCGetLastError(&code, text.data(), &size);
    return text.data();
}

std::string CConsumerHarness::InfoString(TL_INFO_CMD cmd) {
    INFO_DATATYPE type = 0;
    size_t size = 0;
    if (GCGetInfo(cmd, &type, nullptr, &size) != GC_ERR_SUCCESS) {
        return std::string();
    }
    std::vector<char> text(size + 1, '\0');
    if (GCGetInfo(cmd, &type, text.data(), &size) != GC_ERR_SUCCESS) {
        return std::string();
    }
    return text.data();
}

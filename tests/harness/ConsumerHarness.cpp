#include "ConsumerHarness.h"

#include <gtest/gtest.h>

#include <ios>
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

uint32_t CConsumerHarness::ReadBigEndian32(PORT_HANDLE port, uint64_t address) {
    uint8_t raw[4] = {0, 0, 0, 0};
    size_t size = 4;
    EXPECT_EQ(GCReadPort(port, address, raw, &size), GC_ERR_SUCCESS) << std::hex << address;
    return (uint32_t(raw[0]) << 24) | (uint32_t(raw[1]) << 16) | (uint32_t(raw[2]) << 8) | raw[3];
}

void CConsumerHarness::WriteBigEndian32(PORT_HANDLE port, uint64_t address, uint32_t value) {
    const uint8_t raw[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    size_t size = 4;
    EXPECT_EQ(GCWritePort(port, address, raw, &size), GC_ERR_SUCCESS) << std::hex << address;
}

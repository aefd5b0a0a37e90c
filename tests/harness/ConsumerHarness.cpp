#include "ConsumerHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ios>
#include <thread>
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

size_t CConsumerHarness::StreamCount(DS_HANDLE hDS, STREAM_INFO_CMD cmd) {
    size_t value = 0, size = sizeof(value);
    INFO_DATATYPE type = 0;
    EXPECT_EQ(DSGetInfo(hDS, cmd, &type, &value, &size), GC_ERR_SUCCESS) << cmd;
    return value;
}

bool CConsumerHarness::StreamIsGrabbing(DS_HANDLE hDS) {
    bool8_t grabbing = 0;
    INFO_DATATYPE type = 0;
    size_t size = sizeof(grabbing);
    EXPECT_EQ(DSGetInfo(hDS, STREAM_INFO_IS_GRABBING, &type, &grabbing, &size), GC_ERR_SUCCESS);
    return grabbing != 0;
}

std::vector<BUFFER_HANDLE> CConsumerHarness::TakeUntilQuiet(EVENT_HANDLE hEvent, size_t patient, uint64_t patientMs,
                                                            uint64_t quietMs) {
    std::vector<BUFFER_HANDLE> delivered;
    for (;;) {
        S_EVENT_NEW_BUFFER data = {};
        size_t size = sizeof(data);
        const uint64_t waitMs = delivered.size() < patient ? patientMs : quietMs;
        if (EventGetData(hEvent, &data, &size, waitMs) != GC_ERR_SUCCESS) return delivered;
        delivered.push_back(data.BufferHandle);
    }
}

std::vector<std::string> CConsumerHarness::DeviceIds(IF_HANDLE hIF, uint64_t timeoutMs) {
    std::vector<std::string> ids;
    EXPECT_EQ(IFUpdateDeviceList(hIF, nullptr, timeoutMs), GC_ERR_SUCCESS);
    uint32_t count = 0;
    EXPECT_EQ(IFGetNumDevices(hIF, &count), GC_ERR_SUCCESS);
    for (uint32_t i = 0; i < count; ++i) {
        char id[256] = {0};
        size_t size = sizeof(id);
        EXPECT_EQ(IFGetDeviceID(hIF, i, id, &size), GC_ERR_SUCCESS);
        ids.push_back(id);
    }
    return ids;
}

void CConsumerHarness::FillAndStop(DS_HANDLE hDS, const std::vector<BUFFER_HANDLE>& toQueue, size_t filled) {
    for (BUFFER_HANDLE h : toQueue) EXPECT_EQ(DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    EXPECT_EQ(DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 100 && StreamCount(hDS, STREAM_INFO_NUM_AWAIT_DELIVERY) < filled; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

#include "BedStreamTest.h"

using namespace GenTL;

void CBedStreamTest::SetUp() {
    CBedConsumerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(gentl.IFUpdateDeviceList(hIF, nullptr, 1000), GC_ERR_SUCCESS);
    char deviceId[256] = {0};
    size_t size = sizeof(deviceId);
    ASSERT_EQ(gentl.IFGetDeviceID(hIF, 0, deviceId, &size), GC_ERR_SUCCESS);
    fake = BedEnv("NETBED_CAM0_KIND") == "fake";
    regs = fake ? cAravisFake : cEmulator;
    ASSERT_EQ(gentl.IFOpenDevice(hIF, deviceId, DEVICE_ACCESS_CONTROL, &hDev), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.DevGetPort(hDev, &hPort), GC_ERR_SUCCESS);
    char id[64] = {0};
    size = sizeof(id);
    ASSERT_EQ(gentl.DevGetDataStreamID(hDev, 0, id, &size), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.DevOpenDataStream(hDev, id, &hDS), GC_ERR_SUCCESS);
}

uint32_t CBedStreamTest::ReadStream(uint64_t address) {
    uint32_t value = 0;
    size_t size = sizeof(value);
    EXPECT_EQ(gentl.GCReadPort(hDS, address, &value, &size), GC_ERR_SUCCESS) << std::hex << address;
    return value;
}

void CBedStreamTest::WriteStream(uint64_t address, uint32_t value) {
    size_t size = sizeof(value);
    EXPECT_EQ(gentl.GCWritePort(hDS, address, &value, &size), GC_ERR_SUCCESS) << std::hex << address;
}

void CBedStreamTest::StopAndClose(const std::vector<BUFFER_HANDLE>& buffers) {
    WriteCamera(regs.stop, regs.stopValue);
    EXPECT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.GCUnregisterEvent(hDS, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE h : buffers) EXPECT_EQ(gentl.DSRevokeBuffer(hDS, h, nullptr, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
}

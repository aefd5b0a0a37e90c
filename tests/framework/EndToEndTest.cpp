// The fake producer module driven only through its exported functions, as a consumer would.
#include "ConsumerHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace GenTL;

namespace {

// Registers of the fake producer's modules (see FakeProducer.h).
const uint64_t kStreamFailHook = 0xA00;
const uint64_t kStreamAutoComplete = 0xA08;
const uint64_t kDeviceLose = 0xA00;
const uint32_t kHookStartStreaming = 4;
const uint32_t kNoFailure = 0xFFFFFFFFu;

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n - 1;  // the directory's own descriptor
}

class EndToEndTest : public ::testing::Test {
protected:
    EndToEndTest() : gentl("FrameworkFakeProducer") {}

    void SetUp() override {
        ASSERT_TRUE(gentl.IsLoaded());
        descriptorsBefore = OpenDescriptors();
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCInitLib());
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.TLOpen(&hTL));
        bool8_t changed = false;
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.TLUpdateInterfaceList(hTL, &changed, 100));
        EXPECT_TRUE(changed);
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.TLOpenInterface(hTL, "IF0", &hIF));
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.IFUpdateDeviceList(hIF, &changed, 100));
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.IFOpenDevice(hIF, "IF0-DEV0", DEVICE_ACCESS_CONTROL, &hDev));
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.DevOpenDataStream(hDev, "Stream0", &hDS));
    }

    void TearDown() override {
        if (hDS) {
            EXPECT_EQ(GC_ERR_SUCCESS, gentl.DSClose(hDS));
        }
        if (hDev) {
            EXPECT_EQ(GC_ERR_SUCCESS, gentl.DevClose(hDev));
        }
        EXPECT_EQ(GC_ERR_SUCCESS, gentl.IFClose(hIF));
        EXPECT_EQ(GC_ERR_SUCCESS, gentl.TLClose(hTL));
        EXPECT_EQ(GC_ERR_SUCCESS, gentl.GCCloseLib());
        EXPECT_EQ(descriptorsBefore, OpenDescriptors()) << "descriptors leaked";
    }

    void Write32(void* h, uint64_t address, uint32_t value) {
        size_t size = 4;
        EXPECT_EQ(GC_ERR_SUCCESS, gentl.GCWritePort(h, address, &value, &size));
    }
    uint32_t Read32(void* h, uint64_t address) {
        uint32_t value = 0;
        size_t size = 4;
        EXPECT_EQ(GC_ERR_SUCCESS, gentl.GCReadPort(h, address, &value, &size));
        return value;
    }
    BUFFER_HANDLE NextBuffer(EVENT_HANDLE ev, uint64_t timeout = 5000) {
        S_EVENT_NEW_BUFFER data = {nullptr, nullptr};
        size_t size = sizeof(data);
        EXPECT_EQ(GC_ERR_SUCCESS, gentl.EventGetData(ev, &data, &size, timeout));
        EXPECT_EQ(sizeof(data), size);
        return data.BufferHandle;
    }

    CConsumerHarness gentl;
    int descriptorsBefore = 0;
    TL_HANDLE hTL = nullptr;
    IF_HANDLE hIF = nullptr;
    DEV_HANDLE hDev = nullptr;
    DS_HANDLE hDS = nullptr;
};

TEST_F(EndToEndTest, EveryModulePublishesAndServesItsDescription) {
    PORT_HANDLE hPort = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DevGetPort(hDev, &hPort));
    struct Module {
        void* handle;
        const char* model;
    } modules[] = {{hTL, "FakeSystem"}, {hIF, "FakeInterface"}, {hDev, "FakeDevice"}, {hDS, "FakeStream"}};
    for (const Module& m : modules) {
        SCOPED_TRACE(m.model);
        uint32_t count = 0;
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCGetNumPortURLs(m.handle, &count));
        ASSERT_EQ(1u, count);
        size_t size = 0;
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCGetPortURL(m.handle, nullptr, &size));
        std::vector<char> url(size);
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCGetPortURL(m.handle, url.data(), &size));
        const std::string text(url.data());
        ASSERT_EQ(0u, text.find("local:///"));
        const size_t a = text.find(';'), b = text.find(';', a + 1), q = text.find('?');
        const uint64_t address = std::stoull(text.substr(a + 1, b - a - 1), nullptr, 16);
        const size_t length = std::stoull(text.substr(b + 1, q - b - 1), nullptr, 16);
        std::vector<char> xml(length + 1, 0);
        size = length;
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCReadPort(m.handle, address, xml.data(), &size));
        EXPECT_NE(std::string::npos, std::string(xml.data()).find(m.model));
        INFO_DATATYPE type = 0;
        uint8_t sha1[20];
        size = sizeof(sha1);
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCGetPortURLInfo(m.handle, 0, URL_INFO_FILE_SHA1_HASH, &type, sha1, &size));
        EXPECT_EQ(INFO_DATATYPE_BUFFER, type);
        EXPECT_EQ(20u, size);
        EXPECT_EQ(0xDA, sha1[0]);
        // Past the description nothing is mapped.
        uint8_t byte;
        size = 1;
        EXPECT_EQ(GC_ERR_INVALID_ADDRESS,
                  gentl.GCReadPort(m.handle, address + ((length + 3) & ~size_t(3)), &byte, &size));
    }
    uint32_t count = 9;
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCGetNumPortURLs(hPort, &count));
    EXPECT_EQ(0u, count);
    uint64_t value = 0x1122334455667788ull, back = 0;
    size_t size = 8;
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCWritePort(hPort, 0x100, &value, &size));
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCReadPort(hPort, 0x100, &back, &size));
    EXPECT_EQ(value, back);
}

TEST_F(EndToEndTest, RegisterAccessThroughThePortFunctions) {
    // System interface selector with its texts.
    Write32(hTL, 0x8, 1);
    char text[256] = {};
    size_t size = sizeof(text);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCReadPort(hTL, 0x740, text, &size));
    EXPECT_STREQ("IF1", text);
    // Interface device selector; the device opened with control access reads read/write.
    Write32(hIF, 0x484, 0);
    EXPECT_EQ(uint32_t(DEVICE_ACCESS_STATUS_READWRITE), Read32(hIF, 0x54C));
    // Device stream selector.
    Write32(hDev, 0x0, 0);
    size = sizeof(text);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCReadPort(hDev, 0x8, text, &size));
    EXPECT_STREQ("Stream0", text);
    // Stream settings.
    Write32(hDS, 0x140, 4096);
    EXPECT_EQ(4096u, Read32(hDS, 0x140));
    EXPECT_EQ(1024u, Read32(hDS, 0x124));
    // Rights, unknown addresses and oversized requests become codes.
    uint32_t v = 1;
    size = 4;
    EXPECT_EQ(GC_ERR_ACCESS_DENIED, gentl.GCWritePort(hTL, 0x4, &v, &size));
    EXPECT_EQ(GC_ERR_INVALID_ADDRESS, gentl.GCReadPort(hTL, 0x3, &v, &size));
    size = ~size_t(0);
    EXPECT_EQ(GC_ERR_INVALID_ADDRESS, gentl.GCReadPort(hDS, 0x101, &v, &size));
}

TEST_F(EndToEndTest, InformationQueries) {
    INFO_DATATYPE type = 0;
    char text[256];
    size_t size = sizeof(text);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.TLGetInfo(hTL, TL_INFO_VENDOR, &type, text, &size));
    EXPECT_STREQ("FakeVendor", text);
    size = sizeof(text);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.IFGetInfo(hIF, INTERFACE_INFO_DISPLAYNAME, &type, text, &size));
    EXPECT_STREQ("Fake interface IF0", text);
    int32_t status = 0;
    size = sizeof(status);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DevGetInfo(hDev, DEVICE_INFO_ACCESS_STATUS, &type, &status, &size));
    EXPECT_EQ(DEVICE_ACCESS_STATUS_READWRITE, status);
    size = sizeof(text);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.IFGetDeviceInfo(hIF, "IF0-DEV1", DEVICE_INFO_SERIAL_NUMBER, &type, text, &size));
    EXPECT_STREQ("SN-IF0-DEV1", text);
    size = sizeof(text);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSGetInfo(hDS, STREAM_INFO_ID, &type, text, &size));
    EXPECT_STREQ("Stream0", text);
    size_t payload = 0;
    size = sizeof(payload);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSGetInfo(hDS, STREAM_INFO_PAYLOAD_SIZE, &type, &payload, &size));
    EXPECT_EQ(1024u, payload);
    size = sizeof(text);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCGetPortInfo(hDS, PORT_INFO_ID, &type, text, &size));
    EXPECT_STREQ("FakeStreamPort", text);
    size = 3;
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, gentl.GCGetPortInfo(hDS, PORT_INFO_CUSTOM_ID, &type, text, &size));
}

// Every information command of every module through the exports: the size query and the
// full answer agree on type and size.
TEST_F(EndToEndTest, EveryInformationCommandAnswers) {
    EVENT_HANDLE ev = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &ev));
    BUFFER_HANDLE buffer = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSAllocAndAnnounceBuffer(hDS, 64, nullptr, &buffer));
    typedef std::function<GC_ERROR(int32_t, INFO_DATATYPE*, void*, size_t*)> Query;
    struct Case {
        const char* name;
        Query query;
        std::vector<std::pair<int32_t, INFO_DATATYPE>> commands;
    };
    const std::vector<std::pair<int32_t, INFO_DATATYPE>> tl = {{TL_INFO_ID, INFO_DATATYPE_STRING},
                                                               {TL_INFO_VENDOR, INFO_DATATYPE_STRING},
                                                               {TL_INFO_MODEL, INFO_DATATYPE_STRING},
                                                               {TL_INFO_VERSION, INFO_DATATYPE_STRING},
                                                               {TL_INFO_TLTYPE, INFO_DATATYPE_STRING},
                                                               {TL_INFO_NAME, INFO_DATATYPE_STRING},
                                                               {TL_INFO_PATHNAME, INFO_DATATYPE_STRING},
                                                               {TL_INFO_DISPLAYNAME, INFO_DATATYPE_STRING},
                                                               {TL_INFO_CHAR_ENCODING, INFO_DATATYPE_INT32},
                                                               {TL_INFO_GENTL_VER_MAJOR, INFO_DATATYPE_UINT32},
                                                               {TL_INFO_GENTL_VER_MINOR, INFO_DATATYPE_UINT32}};
    std::vector<std::pair<int32_t, INFO_DATATYPE>> port;
    for (int32_t c = PORT_INFO_ID; c <= PORT_INFO_PORTNAME; ++c)
        port.push_back({c, (c >= PORT_INFO_LITTLE_ENDIAN && c <= PORT_INFO_ACCESS_NI) ? INFO_DATATYPE_BOOL8
                                                                                      : INFO_DATATYPE_STRING});
    const std::vector<Case> cases = {
        {"GCGetInfo", [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return gentl.GCGetInfo(c, t, b, s); }, tl},
        {"TLGetInfo", [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return gentl.TLGetInfo(hTL, c, t, b, s); },
         tl},
        {"IFGetInfo",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return gentl.IFGetInfo(hIF, c, t, b, s); },
         {{INTERFACE_INFO_ID, INFO_DATATYPE_STRING},
          {INTERFACE_INFO_DISPLAYNAME, INFO_DATATYPE_STRING},
          {INTERFACE_INFO_TLTYPE, INFO_DATATYPE_STRING}}},
        {"DevGetInfo",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return gentl.DevGetInfo(hDev, c, t, b, s); },
         {{DEVICE_INFO_ID, INFO_DATATYPE_STRING},
          {DEVICE_INFO_VENDOR, INFO_DATATYPE_STRING},
          {DEVICE_INFO_MODEL, INFO_DATATYPE_STRING},
          {DEVICE_INFO_TLTYPE, INFO_DATATYPE_STRING},
          {DEVICE_INFO_DISPLAYNAME, INFO_DATATYPE_STRING},
          {DEVICE_INFO_ACCESS_STATUS, INFO_DATATYPE_INT32},
          {DEVICE_INFO_USER_DEFINED_NAME, INFO_DATATYPE_STRING},
          {DEVICE_INFO_SERIAL_NUMBER, INFO_DATATYPE_STRING},
          {DEVICE_INFO_VERSION, INFO_DATATYPE_STRING}}},
        {"DSGetInfo",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return gentl.DSGetInfo(hDS, c, t, b, s); },
         {{STREAM_INFO_ID, INFO_DATATYPE_STRING},
          {STREAM_INFO_NUM_DELIVERED, INFO_DATATYPE_UINT64},
          {STREAM_INFO_NUM_UNDERRUN, INFO_DATATYPE_UINT64},
          {STREAM_INFO_NUM_ANNOUNCED, INFO_DATATYPE_SIZET},
          {STREAM_INFO_NUM_QUEUED, INFO_DATATYPE_SIZET},
          {STREAM_INFO_NUM_AWAIT_DELIVERY, INFO_DATATYPE_SIZET},
          {STREAM_INFO_NUM_STARTED, INFO_DATATYPE_UINT64},
          {STREAM_INFO_PAYLOAD_SIZE, INFO_DATATYPE_SIZET},
          {STREAM_INFO_IS_GRABBING, INFO_DATATYPE_BOOL8},
          {STREAM_INFO_DEFINES_PAYLOADSIZE, INFO_DATATYPE_BOOL8},
          {STREAM_INFO_TLTYPE, INFO_DATATYPE_STRING},
          {STREAM_INFO_NUM_CHUNKS_MAX, INFO_DATATYPE_SIZET},
          {STREAM_INFO_BUF_ANNOUNCE_MIN, INFO_DATATYPE_SIZET},
          {STREAM_INFO_BUF_ALIGNMENT, INFO_DATATYPE_SIZET}}},
        {"SystemPort",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return gentl.GCGetPortInfo(hTL, c, t, b, s); }, port},
        {"InterfacePort",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return gentl.GCGetPortInfo(hIF, c, t, b, s); }, port},
        {"DevicePort",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return gentl.GCGetPortInfo(hDev, c, t, b, s); }, port},
        {"StreamPort",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return gentl.GCGetPortInfo(hDS, c, t, b, s); }, port},
        {"PortURLInfo",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return gentl.GCGetPortURLInfo(hDS, 0, c, t, b, s); },
         {{URL_INFO_URL, INFO_DATATYPE_STRING},
          {URL_INFO_SCHEMA_VER_MAJOR, INFO_DATATYPE_INT32},
          {URL_INFO_SCHEMA_VER_MINOR, INFO_DATATYPE_INT32},
          {URL_INFO_FILE_VER_MAJOR, INFO_DATATYPE_INT32},
          {URL_INFO_FILE_VER_MINOR, INFO_DATATYPE_INT32},
          {URL_INFO_FILE_VER_SUBMINOR, INFO_DATATYPE_INT32},
          {URL_INFO_FILE_SHA1_HASH, INFO_DATATYPE_BUFFER},
          {URL_INFO_FILE_REGISTER_ADDRESS, INFO_DATATYPE_UINT64},
          {URL_INFO_FILE_SIZE, INFO_DATATYPE_UINT64},
          {URL_INFO_SCHEME, INFO_DATATYPE_INT32},
          {URL_INFO_FILENAME, INFO_DATATYPE_STRING}}},
        {"EventGetInfo",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) { return gentl.EventGetInfo(ev, c, t, b, s); },
         {{EVENT_EVENT_TYPE, INFO_DATATYPE_INT32},
          {EVENT_NUM_IN_QUEUE, INFO_DATATYPE_SIZET},
          {EVENT_NUM_FIRED, INFO_DATATYPE_UINT64},
          {EVENT_SIZE_MAX, INFO_DATATYPE_SIZET},
          {EVENT_INFO_DATA_SIZE_MAX, INFO_DATATYPE_SIZET}}},
        {"DSGetBufferInfo",
         [&](int32_t c, INFO_DATATYPE* t, void* b, size_t* s) {
             return gentl.DSGetBufferInfo(hDS, buffer, c, t, b, s);
         },
         {{BUFFER_INFO_BASE, INFO_DATATYPE_PTR},
          {BUFFER_INFO_SIZE, INFO_DATATYPE_SIZET},
          {BUFFER_INFO_USER_PTR, INFO_DATATYPE_PTR},
          {BUFFER_INFO_NEW_DATA, INFO_DATATYPE_BOOL8},
          {BUFFER_INFO_IS_QUEUED, INFO_DATATYPE_BOOL8},
          {BUFFER_INFO_IS_ACQUIRING, INFO_DATATYPE_BOOL8},
          {BUFFER_INFO_IS_INCOMPLETE, INFO_DATATYPE_BOOL8},
          {BUFFER_INFO_TLTYPE, INFO_DATATYPE_STRING},
          {BUFFER_INFO_SIZE_FILLED, INFO_DATATYPE_SIZET},
          {BUFFER_INFO_WIDTH, INFO_DATATYPE_SIZET},
          {BUFFER_INFO_PAYLOADTYPE, INFO_DATATYPE_SIZET},
          {BUFFER_INFO_PIXELFORMAT, INFO_DATATYPE_UINT64},
          {BUFFER_INFO_PIXEL_ENDIANNESS, INFO_DATATYPE_INT32},
          {BUFFER_INFO_DATA_SIZE, INFO_DATATYPE_SIZET},
          {BUFFER_INFO_CONTAINS_CHUNKDATA, INFO_DATATYPE_BOOL8},
          {1001, INFO_DATATYPE_UINT32},
          {1002, INFO_DATATYPE_STRING}}},
    };
    for (const Case& c : cases) {
        for (const auto& command : c.commands) {
            SCOPED_TRACE(std::string(c.name) + " command " + std::to_string(command.first));
            INFO_DATATYPE type = -1;
            size_t size = 0;
            ASSERT_EQ(GC_ERR_SUCCESS, c.query(command.first, &type, nullptr, &size));
            EXPECT_EQ(command.second, type);
            ASSERT_GT(size, 0u);
            std::vector<uint8_t> value(size + 8, 0xEE);
            size_t full = size;
            type = -1;
            ASSERT_EQ(GC_ERR_SUCCESS, c.query(command.first, &type, value.data(), &full));
            EXPECT_EQ(command.second, type);
            EXPECT_EQ(size, full);
            EXPECT_EQ(0xEE, value[size]) << "wrote past the value";
            if (size > 1) {
                size_t shortSize = size - 1;
                EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, c.query(command.first, &type, value.data(), &shortSize));
                EXPECT_EQ(size - 1, shortSize);
            }
        }
    }
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSRevokeBuffer(hDS, buffer, nullptr, nullptr));
}

TEST_F(EndToEndTest, AcquireThroughTheNewBufferEvent) {
    Write32(hDS, kStreamAutoComplete, 1);
    std::vector<std::vector<uint8_t>> memory(2, std::vector<uint8_t>(256));
    std::vector<BUFFER_HANDLE> buffers;
    for (auto& m : memory) {
        BUFFER_HANDLE b = nullptr;
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSAnnounceBuffer(hDS, m.data(), m.size(), &m, &b));
        buffers.push_back(b);
    }
    for (int i = 0; i < 2; ++i) {
        BUFFER_HANDLE b = nullptr;
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSAllocAndAnnounceBuffer(hDS, 128, nullptr, &b));
        buffers.push_back(b);
    }
    for (BUFFER_HANDLE b : buffers) ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSQueueBuffer(hDS, b));
    EVENT_HANDLE ev = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &ev));
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE));
    uint64_t lastFrame = 0;
    for (int i = 0; i < 12; ++i) {
        BUFFER_HANDLE b = NextBuffer(ev);
        ASSERT_NE(nullptr, b);
        INFO_DATATYPE type = 0;
        uint64_t frame = 0;
        size_t size = sizeof(frame);
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSGetBufferInfo(hDS, b, BUFFER_INFO_FRAMEID, &type, &frame, &size));
        EXPECT_GT(frame, lastFrame) << "frames arrive in order";
        lastFrame = frame;
        bool8_t isNew = false;
        size = 1;
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSGetBufferInfo(hDS, b, BUFFER_INFO_NEW_DATA, &type, &isNew, &size));
        EXPECT_TRUE(isNew);
        void* base = nullptr;
        size = sizeof(base);
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSGetBufferInfo(hDS, b, BUFFER_INFO_BASE, &type, &base, &size));
        uint64_t stamped = 0;
        std::memcpy(&stamped, base, sizeof(stamped));
        EXPECT_EQ(frame, stamped) << "the engine wrote into the consumer's memory";
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSQueueBuffer(hDS, b));
    }
    uint64_t fired = 0;
    INFO_DATATYPE type = 0;
    size_t size = sizeof(fired);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.EventGetInfo(ev, EVENT_NUM_FIRED, &type, &fired, &size));
    EXPECT_EQ(12u, fired);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT));
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD));
    size_t announced = 0;
    size = sizeof(announced);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSGetInfo(hDS, STREAM_INFO_NUM_ANNOUNCED, &type, &announced, &size));
    EXPECT_EQ(4u, announced);
    for (size_t i = 0; i < buffers.size(); ++i) {
        void* mem = nullptr;
        void* user = nullptr;
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSRevokeBuffer(hDS, buffers[i], &mem, &user));
        if (i < 2) {
            EXPECT_EQ(memory[i].data(), mem);
            EXPECT_EQ(&memory[i], user);
        }
    }
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCUnregisterEvent(hDS, EVENT_NEW_BUFFER));
    EXPECT_EQ(GC_ERR_INVALID_HANDLE, gentl.EventKill(ev)) << "the handle went with the event";
}

TEST_F(EndToEndTest, AutomaticStopAfterTheRequestedCount) {
    Write32(hDS, kStreamAutoComplete, 1);
    for (int i = 0; i < 3; ++i) {
        BUFFER_HANDLE b = nullptr;
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSAllocAndAnnounceBuffer(hDS, 64, nullptr, &b));
        ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSQueueBuffer(hDS, b));
    }
    EVENT_HANDLE ev = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &ev));
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, 2));
    const BUFFER_HANDLE first = NextBuffer(ev);
    NextBuffer(ev);
    // The engine stopped after two: a buffer queued again is not handed to it.
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSQueueBuffer(hDS, first));
    bool8_t acquiring = true;
    INFO_DATATYPE type;
    size_t size = 1;
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSGetBufferInfo(hDS, first, BUFFER_INFO_IS_ACQUIRING, &type, &acquiring, &size));
    EXPECT_FALSE(acquiring);
    uint64_t delivered = 0;
    size = sizeof(delivered);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSGetInfo(hDS, STREAM_INFO_NUM_DELIVERED, &type, &delivered, &size));
    EXPECT_EQ(2u, delivered);
    bool8_t grabbing = false;
    size = 1;
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSGetInfo(hDS, STREAM_INFO_IS_GRABBING, &type, &grabbing, &size));
    EXPECT_TRUE(grabbing);
    EXPECT_EQ(GC_ERR_SUCCESS, gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT));
}

TEST_F(EndToEndTest, FailedStartRollsBack) {
    BUFFER_HANDLE b = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSAllocAndAnnounceBuffer(hDS, 64, nullptr, &b));
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSQueueBuffer(hDS, b));
    Write32(hDS, kStreamFailHook, kHookStartStreaming);
    EXPECT_EQ(GC_ERR_IO, gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE));
    EXPECT_EQ(GC_ERR_IO, gentl.LastErrorCode());
    bool8_t grabbing = true;
    INFO_DATATYPE type;
    size_t size = 1;
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSGetInfo(hDS, STREAM_INFO_IS_GRABBING, &type, &grabbing, &size));
    EXPECT_FALSE(grabbing);
    EXPECT_EQ(GC_ERR_RESOURCE_IN_USE, gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT));
    Write32(hDS, kStreamFailHook, kNoFailure);
    EXPECT_EQ(GC_ERR_SUCCESS, gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE));
    EXPECT_EQ(GC_ERR_SUCCESS, gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT));
}

TEST_F(EndToEndTest, EventKillWakesAWaitingThread) {
    EVENT_HANDLE ev = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &ev));
    auto waiter = std::async(std::launch::async, [&] {
        S_EVENT_NEW_BUFFER data;
        size_t size = sizeof(data);
        return gentl.EventGetData(ev, &data, &size, GENTL_INFINITE);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.EventKill(ev));
    ASSERT_EQ(std::future_status::ready, waiter.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(GC_ERR_ABORT, waiter.get());
}

TEST_F(EndToEndTest, ClosingTheStreamWakesAWaitingThread) {
    EVENT_HANDLE ev = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &ev));
    std::atomic<bool> started{false};
    auto waiter = std::async(std::launch::async, [&] {
        S_EVENT_NEW_BUFFER data;
        size_t size = sizeof(data);
        started = true;
        return gentl.EventGetData(ev, &data, &size, GENTL_INFINITE);
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.DSClose(hDS));
    hDS = nullptr;
    ASSERT_EQ(std::future_status::ready, waiter.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(GC_ERR_ABORT, waiter.get());
    EXPECT_EQ(GC_ERR_INVALID_HANDLE, gentl.EventKill(ev));
}

TEST_F(EndToEndTest, DeviceLostRecord) {
    EVENT_HANDLE ev = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCRegisterEvent(hDev, EVENT_MODULE, &ev));
    Write32(hDev, 0x9A4, 2);  // notification "once"
    Write32(hDev, kDeviceLose, 1);
    uint8_t record[16];
    size_t size = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.EventGetData(ev, nullptr, &size, 1000));
    EXPECT_EQ(12u, size);
    size = sizeof(record);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.EventGetData(ev, record, &size, 1000));
    int32_t id = 0;
    INFO_DATATYPE type;
    size_t out = sizeof(id);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.EventGetDataInfo(ev, record, 12, EVENT_DATA_ID, &type, &id, &out));
    EXPECT_EQ(1234, id);
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.GCUnregisterEvent(hDev, EVENT_MODULE));
}

TEST_F(EndToEndTest, ClosingTheSystemClosesTheTree) {
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.TLClose(hTL));
    uint32_t n = 0;
    EXPECT_EQ(GC_ERR_INVALID_HANDLE, gentl.DevGetNumDataStreams(hDev, &n));
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.TLOpen(&hTL));
    ASSERT_EQ(GC_ERR_SUCCESS, gentl.TLOpenInterface(hTL, "IF0", &hIF));
    hDev = nullptr;
    hDS = nullptr;
}

}  // namespace

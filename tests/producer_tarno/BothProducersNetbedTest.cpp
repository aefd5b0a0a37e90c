// ProducerGigE.cti and ProducerTarno.cti loaded in one process, as a consumer that finds both
// in one folder loads them, through their exported functions only, in the network test bed:
// Debian's aravis simulator (cam0, a GigE camera) and our emulator's ToF camera (cam1, model
// "tarno-7-GEV", started with the raw frame seed in TOF_SEED).
#include "ConsumerHarness.h"
#include "TofFrameGenerator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace GenTL;

namespace {

const char* const cGigEInterface = "Korvel GEV GenTL Interface Module";
const char* const cTarnoInterface = "Korvel tarno GenTL Interface Module";
// Debian's simulator: geometry and acquisition start (big-endian camera registers).
const uint64_t cFakeWidth = 0x100, cFakeHeight = 0x104, cFakeAcquisition = 0x124;
// ProducerTarno's host description: acquisition start and stop (host-order registers).
const uint64_t cTarnoAcquisitionStart = 0x1000058, cTarnoAcquisitionStop = 0x100005C;
const size_t cTarnoParts = 3;  // point cloud, intensity, confidence

std::string Env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v != nullptr ? v : "";
}

using Clock = std::chrono::steady_clock;

// One producer, initialised, with its system and its one interface open.
class CProducer {
public:
    CProducer(const std::string& target, const std::string& interfaceId) : gentl(target), m_interfaceId(interfaceId) {}
    ~CProducer() {
        if (hTL != nullptr) {
            EXPECT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
        }
    }
    CProducer(const CProducer&) = delete;
    CProducer& operator=(const CProducer&) = delete;

    void Open() {
        ASSERT_TRUE(gentl.IsLoaded());
        ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.TLOpen(&hTL), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.TLUpdateInterfaceList(hTL, nullptr, 0), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.TLOpenInterface(hTL, m_interfaceId.c_str(), &hIF), GC_ERR_SUCCESS);
    }

    // Serial number -> model name of every listed camera after a list update.
    std::map<std::string, std::string> List() {
        std::map<std::string, std::string> listed;
        for (const std::string& id : gentl.DeviceIds(hIF, 1000)) {
            const std::string serial = Text(id, DEVICE_INFO_SERIAL_NUMBER);
            EXPECT_EQ(listed.count(serial), 0u) << serial << " listed twice by one producer";
            listed[serial] = Text(id, DEVICE_INFO_MODEL);
        }
        return listed;
    }

    // The identifier of the listed camera with this serial number; empty when three list
    // updates do not list it (a discovery answer may be lost on a busy bed).
    std::string Find(const std::string& serial) {
        for (int attempt = 0; attempt < 3; ++attempt)
            for (const std::string& id : gentl.DeviceIds(hIF, 1000))
                if (Text(id, DEVICE_INFO_SERIAL_NUMBER) == serial) return id;
        return "";
    }

    std::string Text(const std::string& id, DEVICE_INFO_CMD cmd) {
        char text[256] = {0};
        size_t size = sizeof(text);
        INFO_DATATYPE type = 0;
        EXPECT_EQ(gentl.IFGetDeviceInfo(hIF, id.c_str(), cmd, &type, text, &size), GC_ERR_SUCCESS) << cmd;
        return text;
    }

    CConsumerHarness gentl;
    TL_HANDLE hTL = nullptr;
    IF_HANDLE hIF = nullptr;

private:
    std::string m_interfaceId;
};

// One camera's acquisition through one producer: the device open, its stream with queued
// buffers and a new-buffer event.
struct Acquisition {
    DEV_HANDLE hDev = nullptr;
    PORT_HANDLE hPort = nullptr;
    DS_HANDLE hDS = nullptr;
    EVENT_HANDLE hEvent = nullptr;
    size_t payload = 0;
};

void OpenAcquisition(CConsumerHarness& g, IF_HANDLE hIF, const std::string& id, Acquisition* a) {
    ASSERT_EQ(g.IFOpenDevice(hIF, id.c_str(), DEVICE_ACCESS_CONTROL, &a->hDev), GC_ERR_SUCCESS) << g.LastErrorText();
    ASSERT_EQ(g.DevGetPort(a->hDev, &a->hPort), GC_ERR_SUCCESS);
    char streamId[256] = {0};
    size_t size = sizeof(streamId);
    ASSERT_EQ(g.DevGetDataStreamID(a->hDev, 0, streamId, &size), GC_ERR_SUCCESS);
    ASSERT_EQ(g.DevOpenDataStream(a->hDev, streamId, &a->hDS), GC_ERR_SUCCESS);
}

// Buffers of payload bytes queued, the new-buffer event registered, the stream started.
void StartAcquisition(CConsumerHarness& g, size_t buffers, size_t payload, Acquisition* a) {
    ASSERT_GT(payload, 0u);
    a->payload = payload;
    for (size_t i = 0; i < buffers; ++i) {
        BUFFER_HANDLE h = nullptr;
        ASSERT_EQ(g.DSAllocAndAnnounceBuffer(a->hDS, payload, nullptr, &h), GC_ERR_SUCCESS);
        ASSERT_EQ(g.DSQueueBuffer(a->hDS, h), GC_ERR_SUCCESS);
    }
    ASSERT_EQ(g.GCRegisterEvent(a->hDS, EVENT_NEW_BUFFER, &a->hEvent), GC_ERR_SUCCESS);
    ASSERT_EQ(g.DSStartAcquisition(a->hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
}

// What one stream delivered: counted by the receiving thread, checked afterwards.
struct Delivered {
    int buffers = 0;
    int complete = 0;  // complete, of the expected size and layout, every checked byte right
    int inOrder = 0;   // frame id above the previous buffer's (by one where no frame may be skipped)
    Clock::time_point first, last;
};

// Takes count buffers (or until a wait of 10 s, generous for emulated targets, times out),
// judges each with check and queues it again.
template <class Check>
void Collect(CConsumerHarness& g, const Acquisition& a, int count, bool consecutive, Check check, Delivered* d) {
    uint64_t previous = 0;
    for (int n = 0; n < count; ++n) {
        S_EVENT_NEW_BUFFER data = {};
        size_t size = sizeof(data);
        if (g.EventGetData(a.hEvent, &data, &size, 10000) != GC_ERR_SUCCESS) return;
        d->last = Clock::now();
        if (d->buffers++ == 0) d->first = d->last;
        uint64_t frameId = 0;
        const bool good = check(data.BufferHandle, &frameId);
        d->complete += good ? 1 : 0;
        if (n > 0 && (consecutive ? frameId == previous + 1 : frameId > previous)) ++d->inOrder;
        previous = frameId;
        if (g.DSQueueBuffer(a.hDS, data.BufferHandle) != GC_ERR_SUCCESS) return;
    }
}

class BothProducers : public ::testing::Test {
protected:
    void SetUp() override {
        if (Env("NETBED") != "1") GTEST_SKIP() << "needs the network test bed";
        ASSERT_EQ(Env("NETBED_CAM0_KIND"), "fake");
        ASSERT_EQ(Env("NETBED_CAM1_KIND"), "emulator");
        gigeSerial = Env("NETBED_CAM0_SERIAL");
        tofSerial = Env("NETBED_CAM1_SERIAL");
        ASSERT_NO_FATAL_FAILURE(gige.Open());
        ASSERT_NO_FATAL_FAILURE(tarno.Open());
    }

    CProducer gige{"ProducerGigE", cGigEInterface};
    CProducer tarno{"ProducerTarno", cTarnoInterface};
    std::string gigeSerial, tofSerial;
};

}  // namespace

// Each camera once, by its own producer. With GEV_GENTL_ENABLE_TOF_DEVICES=1 (read once per
// process) the GigE producer lists the family camera too, raw, under its full model name.
TEST_F(BothProducers, EachCameraIsListedByItsOwnProducer) {
    const bool tofThroughGigE = Env("GEV_GENTL_ENABLE_TOF_DEVICES") == "1";
    std::map<std::string, std::string> expectedGigE = {{gigeSerial, "Fake"}};
    if (tofThroughGigE) expectedGigE[tofSerial] = "tarno-7-GEV";
    const std::map<std::string, std::string> expectedTarno = {{tofSerial, "tarno-7"}};
    // A discovery answer lost on a busy bed is made up for by the next update.
    std::map<std::string, std::string> listedGigE, listedTarno;
    for (int attempt = 0; attempt < 3 && listedGigE.size() < expectedGigE.size(); ++attempt) listedGigE = gige.List();
    for (int attempt = 0; attempt < 3 && listedTarno.size() < expectedTarno.size(); ++attempt)
        listedTarno = tarno.List();
    EXPECT_EQ(listedGigE, expectedGigE) << "through ProducerGigE";
    EXPECT_EQ(listedTarno, expectedTarno) << "through ProducerTarno";
}

// Both cameras stream at the same time, each through its own producer: 100 GigE frames and
// 30 ToF buffers, every one complete and checked byte for byte (the simulator's ramp; the
// ToF camera's intensity plane and the confidence its range plane gives).
TEST_F(BothProducers, BothCamerasStreamAtOnce) {
    const std::string gigeId = gige.Find(gigeSerial);
    const std::string tofId = tarno.Find(tofSerial);
    ASSERT_FALSE(gigeId.empty()) << gigeSerial << " not listed by ProducerGigE";
    ASSERT_FALSE(tofId.empty()) << tofSerial << " not listed by ProducerTarno";
    const std::string seedText = Env("TOF_SEED");
    ASSERT_FALSE(seedText.empty()) << "TOF_SEED not set";
    const uint32_t seed = uint32_t(std::strtoul(seedText.c_str(), nullptr, 0));

    Acquisition g, t;
    ASSERT_NO_FATAL_FAILURE(OpenAcquisition(gige.gentl, gige.hIF, gigeId, &g));
    const size_t width = gige.gentl.ReadBigEndian32(g.hPort, cFakeWidth);
    const size_t height = gige.gentl.ReadBigEndian32(g.hPort, cFakeHeight);
    ASSERT_NO_FATAL_FAILURE(StartAcquisition(gige.gentl, 16, width * height, &g));  // Mono8
    ASSERT_NO_FATAL_FAILURE(OpenAcquisition(tarno.gentl, tarno.hIF, tofId, &t));
    const uint32_t W = gevemu::kTofSensorWidth, H = gevemu::kTofSensorHeight;
    size_t payload = 0, size = sizeof(payload);
    INFO_DATATYPE type = 0;
    ASSERT_EQ(tarno.gentl.DSGetInfo(t.hDS, STREAM_INFO_PAYLOAD_SIZE, &type, &payload, &size), GC_ERR_SUCCESS);
    ASSERT_EQ(payload, size_t(W) * H * (12 + 2 + 2)) << "the default parts";
    ASSERT_NO_FATAL_FAILURE(StartAcquisition(tarno.gentl, 6, payload, &t));

    auto checkGigE = [&](BUFFER_HANDLE h, uint64_t* frameId) {
        CConsumerHarness& c = gige.gentl;
        *frameId = c.BufferInfo<uint64_t>(g.hDS, h, BUFFER_INFO_FRAMEID);
        if (c.BufferInfo<bool8_t>(g.hDS, h, BUFFER_INFO_IS_INCOMPLETE)) return false;
        if (c.BufferInfo<size_t>(g.hDS, h, BUFFER_INFO_SIZE_FILLED) != width * height) return false;
        const uint8_t* data = static_cast<const uint8_t*>(c.BufferInfo<void*>(g.hDS, h, BUFFER_INFO_BASE));
        // The simulator draws a diagonal ramp moving with the frame id: (x + y + id) % 255.
        for (size_t y = 0; y < height; ++y) {
            unsigned expected = unsigned((y + *frameId) % 255);
            for (size_t x = 0; x < width; ++x, expected = expected == 254 ? 0 : expected + 1)
                if (data[y * width + x] != expected) return false;
        }
        return true;
    };
    std::vector<uint16_t> raw(gevemu::kTofRawPixels);
    auto checkToF = [&](BUFFER_HANDLE h, uint64_t* frameId) {
        CConsumerHarness& c = tarno.gentl;
        *frameId = c.BufferInfo<uint64_t>(t.hDS, h, BUFFER_INFO_FRAMEID);
        if (c.BufferInfo<bool8_t>(t.hDS, h, BUFFER_INFO_IS_INCOMPLETE)) return false;
        if (c.BufferInfo<size_t>(t.hDS, h, BUFFER_INFO_SIZE_FILLED) != t.payload) return false;
        uint32_t parts = 0;
        if (c.DSGetNumBufferParts(t.hDS, h, &parts) != GC_ERR_SUCCESS || parts != cTarnoParts) return false;
        const uint8_t* base = static_cast<const uint8_t*>(c.BufferInfo<void*>(t.hDS, h, BUFFER_INFO_BASE));
        const uint8_t* intensity = base + size_t(W) * H * 12;
        const uint8_t* confidence = intensity + size_t(W) * H * 2;
        gevemu::GenerateTofRawFrame(seed, *frameId, raw.data());
        for (size_t pixel = 0; pixel < size_t(W) * H; ++pixel) {
            uint16_t got = 0, trust = 0;
            std::memcpy(&got, intensity + 2 * pixel, 2);
            std::memcpy(&trust, confidence + 2 * pixel, 2);
            const uint16_t range = raw[pixel], expected = raw[size_t(W) * H + pixel];
            if (got != expected || trust != (range != 0 ? 0xFFFF : 0)) return false;
        }
        return true;
    };

    Delivered fromGigE, fromToF;
    gige.gentl.WriteBigEndian32(g.hPort, cFakeAcquisition, 1);
    uint32_t start = 1;
    size = sizeof(start);
    ASSERT_EQ(tarno.gentl.GCWritePort(t.hPort, cTarnoAcquisitionStart, &start, &size), GC_ERR_SUCCESS);
    std::thread tof([&] { Collect(tarno.gentl, t, 30, false, checkToF, &fromToF); });
    Collect(gige.gentl, g, 100, true, checkGigE, &fromGigE);
    tof.join();

    gige.gentl.WriteBigEndian32(g.hPort, cFakeAcquisition, 0);
    size = sizeof(start);
    EXPECT_EQ(tarno.gentl.GCWritePort(t.hPort, cTarnoAcquisitionStop, &start, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(gige.gentl.DSStopAcquisition(g.hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(tarno.gentl.DSStopAcquisition(t.hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);

    EXPECT_EQ(fromGigE.buffers, 100);
    EXPECT_EQ(fromGigE.complete, 100);
    EXPECT_EQ(fromGigE.inOrder, 99) << "frames lost or out of order";
    EXPECT_EQ(fromToF.buffers, 30);
    EXPECT_EQ(fromToF.complete, 30);
    EXPECT_EQ(fromToF.inOrder, 29) << "buffers out of order";
    if (fromGigE.buffers > 0 && fromToF.buffers > 0) {
        EXPECT_LT(fromToF.first, fromGigE.last) << "the two streams did not overlap";
        EXPECT_LT(fromGigE.first, fromToF.last) << "the two streams did not overlap";
    }
}

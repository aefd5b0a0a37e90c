// ProducerTarno.cti end to end, only through its exported functions, in the network test
// bed: the emulated ToF camera (cam0), a GigE emulator and Debian's aravis simulator.
#include "BedConsumerTest.h"
#include "TofFrameGenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace GenTL;

namespace {

// Host description addresses of the features the tests set.
const uint64_t cPixelFormat = 0x1000030;
const uint64_t cComponentSelector = 0x1000050;
const uint64_t cComponentEnable = 0x1000054;
const uint64_t cAcquisitionStart = 0x1000058;
const uint64_t cAcquisitionStop = 0x100005C;
const uint64_t cScan3dCoordinateSelector = 0x10000AC;
const uint64_t cScan3dInvalidDataValue = 0x10000BC;
const uint64_t cPayloadSize = 0x1000204;
const uint64_t cRemoteDescription = 0xC00C0000;

const uint32_t cIntensity = 0, cRange = 1, cConfidence = 2;
const uint32_t cMono16 = 0x01100007, cCoord3D_ABC32f = 0x026000C0, cCoord3D_C16 = 0x011000B8;
const uint32_t cConfidence8 = 0x010800C6, cConfidence16 = 0x011000C7;
const uint32_t cCoordinateC = 2;
const BUFFER_INFO_CMD cInfoTransportCode = 1001;
const BUFFER_INFO_CMD cInfoTransportText = 1002;
const uint32_t cStatusBufferTooSmall = 0xE100000D;

const uint32_t W = gevemu::kTofSensorWidth;
const uint32_t H = gevemu::kTofSensorHeight;
// The emulated camera's intrinsics (its defaults) and raw frame seed.
const float cCx = 318.5f, cCy = 243.25f, cF = 612.5f;
const uint32_t cSeed = 1;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

class TarnoBed : public CBedConsumerTest {
public:
    TarnoBed() : CBedConsumerTest("ProducerTarno", cTarnoInterface) {}

    void SetUp() override {
        CBedConsumerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        char ifId[256] = {0};
        size_t size = sizeof(ifId);
        ASSERT_EQ(gentl.TLGetInterfaceID(hTL, 0, ifId, &size), GC_ERR_SUCCESS);
        ASSERT_STREQ(ifId, cTarnoInterface);
        ASSERT_EQ(gentl.IFUpdateDeviceList(hIF, nullptr, 1000), GC_ERR_SUCCESS);
        uint32_t count = 0;
        ASSERT_EQ(gentl.IFGetNumDevices(hIF, &count), GC_ERR_SUCCESS);
        ASSERT_GE(count, 1u);
        size = sizeof(deviceId);
        ASSERT_EQ(gentl.IFGetDeviceID(hIF, 0, deviceId, &size), GC_ERR_SUCCESS);
    }

    void Open(DEVICE_ACCESS_FLAGS flags = DEVICE_ACCESS_CONTROL) {
        ASSERT_EQ(gentl.IFOpenDevice(hIF, deviceId, flags, &hDev), GC_ERR_SUCCESS) << gentl.LastErrorText();
        ASSERT_EQ(gentl.DevGetPort(hDev, &hPort), GC_ERR_SUCCESS);
    }
    // Host registers hold host-order (little-endian) values.
    GC_ERROR Write32(uint64_t address, uint32_t value) {
        size_t size = 4;
        return gentl.GCWritePort(hPort, address, &value, &size);
    }
    uint32_t Read32(uint64_t address) {
        uint32_t value = 0;
        size_t size = 4;
        EXPECT_EQ(gentl.GCReadPort(hPort, address, &value, &size), GC_ERR_SUCCESS) << std::hex << address;
        return value;
    }
    void SetFormat(uint32_t component, uint32_t format) {
        ASSERT_EQ(Write32(cComponentSelector, component), GC_ERR_SUCCESS);
        ASSERT_EQ(Write32(cPixelFormat, format), GC_ERR_SUCCESS) << gentl.LastErrorText();
    }
    void Enable(uint32_t component, bool on) {
        ASSERT_EQ(Write32(cComponentSelector, component), GC_ERR_SUCCESS);
        ASSERT_EQ(Write32(cComponentEnable, on ? 1 : 0), GC_ERR_SUCCESS);
    }
    void OpenStream() {
        char id[256] = {0};
        size_t size = sizeof(id);
        ASSERT_EQ(gentl.DevGetDataStreamID(hDev, 0, id, &size), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DevOpenDataStream(hDev, id, &hDS), GC_ERR_SUCCESS);
    }
    size_t StreamPayloadSize() {
        size_t value = 0, size = sizeof(value);
        INFO_DATATYPE type = 0;
        EXPECT_EQ(gentl.DSGetInfo(hDS, STREAM_INFO_PAYLOAD_SIZE, &type, &value, &size), GC_ERR_SUCCESS);
        return value;
    }
    BUFFER_HANDLE Announce(size_t size) {
        BUFFER_HANDLE h = nullptr;
        EXPECT_EQ(gentl.DSAllocAndAnnounceBuffer(hDS, size, nullptr, &h), GC_ERR_SUCCESS);
        return h;
    }
    void StartCamera() {
        ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        ASSERT_EQ(Write32(cAcquisitionStart, 1), GC_ERR_SUCCESS) << gentl.LastErrorText();
    }
    BUFFER_HANDLE NextBuffer(uint64_t timeoutMs = 10000) {
        S_EVENT_NEW_BUFFER data = {};
        size_t size = sizeof(data);
        const GC_ERROR rc = gentl.EventGetData(hEvent, &data, &size, timeoutMs);
        EXPECT_EQ(rc, GC_ERR_SUCCESS);
        return rc == GC_ERR_SUCCESS ? data.BufferHandle : nullptr;
    }
    template <class T>
    T BufferInfo(BUFFER_HANDLE h, BUFFER_INFO_CMD cmd) {
        return gentl.BufferInfo<T>(hDS, h, cmd);
    }
    template <class T>
    T PartInfo(BUFFER_HANDLE h, uint32_t part, BUFFER_PART_INFO_CMD cmd) {
        T value{};
        size_t size = sizeof(value);
        INFO_DATATYPE type = 0;
        EXPECT_EQ(gentl.DSGetBufferPartInfo(hDS, h, part, cmd, &type, &value, &size), GC_ERR_SUCCESS) << cmd;
        return value;
    }
    void StopCamera() {
        EXPECT_EQ(Write32(cAcquisitionStop, 1), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    }

    static constexpr const char* cTarnoInterface = "Korvel tarno GenTL Interface Module";

    char deviceId[256] = {0};
    DEV_HANDLE hDev = nullptr;
    PORT_HANDLE hPort = nullptr;
    DS_HANDLE hDS = nullptr;
    EVENT_HANDLE hEvent = nullptr;
};

std::string DeviceText(CConsumerHarness& g, IF_HANDLE hIF, const char* id, DEVICE_INFO_CMD cmd) {
    char text[256] = {0};
    size_t size = sizeof(text);
    INFO_DATATYPE type = 0;
    EXPECT_EQ(g.IFGetDeviceInfo(hIF, id, cmd, &type, text, &size), GC_ERR_SUCCESS);
    return text;
}

// --- Listing and opening ------------------------------------------------------

TEST_F(TarnoBed, ListsOnlyFamilyCamerasUnderTheirNames) {
    uint32_t count = 0;
    ASSERT_EQ(gentl.IFGetNumDevices(hIF, &count), GC_ERR_SUCCESS);
    // Three cameras answer; the GigE emulator and the aravis simulator are not family.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(DeviceText(gentl, hIF, deviceId, DEVICE_INFO_MODEL), "tarno-7");
    EXPECT_EQ(DeviceText(gentl, hIF, deviceId, DEVICE_INFO_VENDOR), "Korvel");
    EXPECT_EQ(gentl.InfoString(TL_INFO_MODEL), "GenTL Producer for Korvel tarno-7 cameras");
    EXPECT_EQ(gentl.InfoString(TL_INFO_DISPLAYNAME), "tarno");
    EXPECT_EQ(gentl.InfoString(TL_INFO_VENDOR), "Korvel");
    bool8_t changed = 1;
    EXPECT_EQ(gentl.TLUpdateInterfaceList(hTL, &changed, 0), GC_ERR_SUCCESS);
    EXPECT_FALSE(changed);
}

TEST_F(TarnoBed, OpensASupportedCameraWithItsPorts) {
    Open();
    INFO_DATATYPE type = 0;
    char text[256] = {0};
    size_t size = sizeof(text);
    ASSERT_EQ(gentl.GCGetPortInfo(hPort, PORT_INFO_ID, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "Korvel tarno Device Port");
    size = sizeof(text);
    ASSERT_EQ(gentl.GCGetPortInfo(hDev, PORT_INFO_ID, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "Korvel tarno GenTL Device Port");
    // The device's own module description is served as for the GigE producer.
    uint32_t urls = 0;
    ASSERT_EQ(gentl.GCGetNumPortURLs(hDev, &urls), GC_ERR_SUCCESS);
    EXPECT_EQ(urls, 1u);
}

// Only inside a bed whose ToF camera reports the firmware named in TARNO_EXPECT_REFUSAL.
TEST_F(TarnoBed, RefusesUnsupportedFirmware) {
    const std::string expected = Env("TARNO_EXPECT_REFUSAL");
    if (expected.empty()) GTEST_SKIP() << "the camera's firmware is supported in this bed";
    const std::string code = Env("TARNO_EXPECT_CODE");
    EXPECT_NE(gentl.IFOpenDevice(hIF, deviceId, DEVICE_ACCESS_CONTROL, &hDev), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.LastErrorCode(), code.empty() ? GC_ERR_ERROR : std::atoi(code.c_str()));
    // The whole text, or its start when the expectation ends in "...".
    const std::string text = gentl.LastErrorText();
    if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
        EXPECT_EQ(text.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3));
    } else {
        EXPECT_EQ(text, expected);
    }
    // The list keeps the camera, unopened: a second try is refused the same way.
    EXPECT_NE(gentl.IFOpenDevice(hIF, deviceId, DEVICE_ACCESS_CONTROL, &hDev), GC_ERR_SUCCESS);
}

// --- The remote port ------------------------------------------------------------

std::string Sha1sum(const std::string& path) {
    FILE* pipe = popen(("sha1sum '" + path + "'").c_str(), "r");
    if (pipe == nullptr) return "";
    char line[256] = {};
    const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
    pclose(pipe);
    return read ? std::string(line).substr(0, 40) : "";
}

std::string HostDescription() {
    std::ifstream file(TARNO_HOST_XML, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST_F(TarnoBed, RemotePortServesTheHostDescriptionInChunks) {
    Open();
    const std::string xml = HostDescription();
    ASSERT_FALSE(xml.empty());
    uint32_t urls = 0;
    ASSERT_EQ(gentl.GCGetNumPortURLs(hPort, &urls), GC_ERR_SUCCESS);
    ASSERT_EQ(urls, 1u);
    char url[256] = {0};
    size_t size = sizeof(url);
    ASSERT_EQ(gentl.GCGetPortURL(hPort, url, &size), GC_ERR_SUCCESS);
    char expectedUrl[128];
    std::snprintf(expectedUrl, sizeof(expectedUrl), "local:///RemoteDevice.xml;c00c0000;%zx", xml.size());
    EXPECT_STREQ(url, expectedUrl);
    // The digest is that of the file as carried.
    uint8_t digest[20] = {0};
    size = sizeof(digest);
    INFO_DATATYPE type = 0;
    ASSERT_EQ(gentl.GCGetPortURLInfo(hPort, 0, URL_INFO_FILE_SHA1_HASH, &type, digest, &size), GC_ERR_SUCCESS);
    ASSERT_EQ(size, 20u);
    char hex[41] = {0};
    for (int i = 0; i < 20; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_EQ(std::string(hex), Sha1sum(TARNO_HOST_XML));
    // Chunks of an odd size: every one starts inside the description register.
    std::string read;
    for (size_t offset = 0; offset < xml.size(); offset += 1000) {
        const size_t n = std::min<size_t>(1000, xml.size() - offset);
        std::vector<char> chunk(n);
        size = n;
        ASSERT_EQ(gentl.GCReadPort(hPort, cRemoteDescription + offset, chunk.data(), &size), GC_ERR_SUCCESS)
            << "at offset " << offset << ": " << gentl.LastErrorText();
        read.append(chunk.data(), n);
    }
    EXPECT_EQ(read, xml);
    // The description is not writable, not even inside.
    size = 4;
    EXPECT_NE(gentl.GCWritePort(hPort, cRemoteDescription + 8, "abcd", &size), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.LastErrorCode(), GC_ERR_ACCESS_DENIED);
    char first[4];
    size = 4;
    ASSERT_EQ(gentl.GCReadPort(hPort, cRemoteDescription + 8, first, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(std::string(first, 4), xml.substr(8, 4));
}

TEST_F(TarnoBed, ComponentsAndFormatsAreSetThroughTheRemotePort) {
    Open();
    EXPECT_EQ(Read32(cPayloadSize), 4915200u);
    SetFormat(cRange, cCoord3D_C16);
    EXPECT_EQ(Read32(cPayloadSize), 1843200u);
    SetFormat(cConfidence, cConfidence8);
    EXPECT_EQ(Read32(cPayloadSize), 1536000u);
    Enable(cIntensity, false);
    EXPECT_EQ(Read32(cPayloadSize), 921600u);
    // A refused value reaches neither the host table nor the camera.
    EXPECT_NE(Write32(cComponentSelector, 3), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.LastErrorCode(), GC_ERR_INVALID_VALUE);
    EXPECT_EQ(Read32(cComponentSelector), cIntensity);
    EXPECT_NE(Write32(cPayloadSize, 1), GC_ERR_SUCCESS);
    EXPECT_EQ(Read32(cPayloadSize), 921600u);
    // The stream reports the same payload size.
    OpenStream();
    EXPECT_EQ(StreamPayloadSize(), 921600u);
}

// Opening a stream reads the camera's intrinsics through the host table while a consumer
// thread reads the same registers through the remote port: both under the port's lock (a
// data race on the registers' caches otherwise, which ThreadSanitizer reports).
TEST_F(TarnoBed, StreamOpensWhileAConsumerReadsTheIntrinsics) {
    Open();
    const uint64_t intrinsics[] = {0x1100000, 0x1100004, 0x1100008, 0x110000C, 0x1100010};
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            for (const uint64_t address : intrinsics) {
                uint32_t value = 0;
                size_t size = 4;
                if (gentl.GCReadPort(hPort, address, &value, &size) == GC_ERR_SUCCESS) ++reads;
            }
        }
    });
    // The opens must overlap the reads: they take less time than the reader needs to start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reads.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    for (int i = 0; i < 10; ++i) {
        OpenStream();
        EXPECT_EQ(StreamPayloadSize(), 4915200u);
        EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
        hDS = nullptr;
    }
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
}

// --- Acquisition ---------------------------------------------------------------

struct Reference {
    std::vector<uint16_t> raw;
    explicit Reference(uint64_t blockId) : raw(size_t(W) * 2 * H) {
        gevemu::GenerateTofRawFrame(cSeed, blockId, W, 2 * H, raw.data());
    }
    uint16_t Range(uint32_t x, uint32_t y) const { return raw[size_t(y) * W + x]; }
    uint16_t Intensity(uint32_t x, uint32_t y) const { return raw[size_t(H + y) * W + x]; }
    // The pinhole model: z from the range in millimetres, x and y along the pixel's ray.
    void Point(uint32_t u, uint32_t v, float out[3]) const {
        const uint16_t d = Range(u, v);
        if (d == 0) {
            out[0] = out[1] = out[2] = 0.0f;
            return;
        }
        const float k = 1.0f / cF;
        const float xdash = (float(u) - cCx) * k;
        const float ydash = (float(v) - cCy) * k;
        const float z = float(d) * 0.15259022f;
        out[0] = xdash * z;
        out[1] = z * ydash;
        out[2] = z;
    }
};

struct ExpectedPart {
    int32_t dataType;
    uint64_t format;
    size_t bytesPerPixel;
};

// Checks the part list exactly and every byte of every part against the reference.
void CheckBuffer(TarnoBed* t, CConsumerHarness& g, DS_HANDLE hDS, BUFFER_HANDLE h,
                 const std::vector<ExpectedPart>& parts, uint16_t invalidRange) {
    (void)g;
    uint32_t count = 0;
    ASSERT_EQ(g.DSGetNumBufferParts(hDS, h, &count), GC_ERR_SUCCESS);
    ASSERT_EQ(count, parts.size());
    size_t offset = 0;
    uint8_t* base = nullptr;
    size_t type = 0;
    INFO_DATATYPE infoType = 0;
    size_t size = sizeof(base);
    ASSERT_EQ(g.DSGetBufferInfo(hDS, h, BUFFER_INFO_BASE, &infoType, &base, &size), GC_ERR_SUCCESS);
    size = sizeof(type);
    ASSERT_EQ(g.DSGetBufferInfo(hDS, h, BUFFER_INFO_PAYLOADTYPE, &infoType, &type, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, size_t(PAYLOAD_TYPE_MULTI_PART));
    bool8_t incomplete = 1;
    size = sizeof(incomplete);
    ASSERT_EQ(g.DSGetBufferInfo(hDS, h, BUFFER_INFO_IS_INCOMPLETE, &infoType, &incomplete, &size), GC_ERR_SUCCESS);
    EXPECT_FALSE(incomplete);
    uint64_t frameId = 0;
    size = sizeof(frameId);
    ASSERT_EQ(g.DSGetBufferInfo(hDS, h, BUFFER_INFO_FRAMEID, &infoType, &frameId, &size), GC_ERR_SUCCESS);
    const Reference ref(frameId);
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        void* partBase = nullptr;
        size = sizeof(partBase);
        ASSERT_EQ(g.DSGetBufferPartInfo(hDS, h, i, BUFFER_PART_INFO_BASE, &infoType, &partBase, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(partBase, base + offset);
        const size_t bytes = size_t(W) * H * parts[i].bytesPerPixel;
        size_t partSize = 0;
        size = sizeof(partSize);
        ASSERT_EQ(g.DSGetBufferPartInfo(hDS, h, i, BUFFER_PART_INFO_DATA_SIZE, &infoType, &partSize, &size),
                  GC_ERR_SUCCESS);
        EXPECT_EQ(partSize, bytes);
        EXPECT_EQ(t->PartInfo<uint64_t>(h, i, BUFFER_PART_INFO_DATA_TYPE), uint64_t(parts[i].dataType));
        EXPECT_EQ(t->PartInfo<uint64_t>(h, i, BUFFER_PART_INFO_DATA_FORMAT), parts[i].format);
        EXPECT_EQ(t->PartInfo<size_t>(h, i, BUFFER_PART_INFO_WIDTH), size_t(W));
        EXPECT_EQ(t->PartInfo<size_t>(h, i, BUFFER_PART_INFO_HEIGHT), size_t(H));
        EXPECT_EQ(t->PartInfo<size_t>(h, i, BUFFER_PART_INFO_XOFFSET), 0u);
        EXPECT_EQ(t->PartInfo<size_t>(h, i, BUFFER_PART_INFO_XPADDING), 0u);
        const uint8_t* p = base + offset;
        size_t mismatches = 0;
        for (uint32_t v = 0; v < H; ++v) {
            for (uint32_t u = 0; u < W; ++u) {
                const size_t pixel = size_t(v) * W + u;
                const uint16_t d = ref.Range(u, v);
                switch (parts[i].format) {
                    case cCoord3D_ABC32f: {
                        float expected[3], got[3];
                        ref.Point(u, v, expected);
                        std::memcpy(got, p + pixel * 12, 12);
                        if (std::memcmp(expected, got, 12) != 0 && mismatches++ < 3)
                            ADD_FAILURE()
                                << "point (" << u << "," << v << ") " << got[0] << " " << got[1] << " " << got[2]
                                << " expected " << expected[0] << " " << expected[1] << " " << expected[2];
                        break;
                    }
                    case cCoord3D_C16: {
                        uint16_t got;
                        std::memcpy(&got, p + pixel * 2, 2);
                        if (got != (d ? d : invalidRange) && mismatches++ < 3)
                            ADD_FAILURE() << "range (" << u << "," << v << ") " << got;
                        break;
                    }
                    case cMono16: {
                        uint16_t got;
                        std::memcpy(&got, p + pixel * 2, 2);
                        if (got != ref.Intensity(u, v) && mismatches++ < 3)
                            ADD_FAILURE() << "intensity (" << u << "," << v << ") " << got;
                        break;
                    }
                    case cConfidence16: {
                        uint16_t got;
                        std::memcpy(&got, p + pixel * 2, 2);
                        if (got != (d ? 0xFFFF : 0) && mismatches++ < 3)
                            ADD_FAILURE() << "confidence (" << u << "," << v << ") " << got;
                        break;
                    }
                    case cConfidence8:
                        if (p[pixel] != (d ? 0xFF : 0) && mismatches++ < 3)
                            ADD_FAILURE() << "confidence (" << u << "," << v << ") " << int(p[pixel]);
                        break;
                }
            }
        }
        EXPECT_EQ(mismatches, 0u);
        offset += bytes;
    }
}

TEST_F(TarnoBed, DefaultPartsEqualTheReference) {
    Open();
    OpenStream();
    const size_t payload = StreamPayloadSize();
    ASSERT_EQ(payload, 4915200u);
    std::vector<BUFFER_HANDLE> buffers;
    for (int i = 0; i < 4; ++i) {
        buffers.push_back(Announce(payload));
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, buffers.back()), GC_ERR_SUCCESS);
    }
    StartCamera();
    for (int frame = 0; frame < 3; ++frame) {
        BUFFER_HANDLE h = NextBuffer();
        ASSERT_NE(h, nullptr);
        CheckBuffer(this, gentl, hDS, h,
                    {{PART_DATATYPE_3D_IMAGE, cCoord3D_ABC32f, 12},
                     {PART_DATATYPE_2D_IMAGE, cMono16, 2},
                     {PART_DATATYPE_CONFIDENCE_MAP, cConfidence16, 2}},
                    0);
        EXPECT_EQ(BufferInfo<size_t>(h, BUFFER_INFO_SIZE_FILLED), payload);
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    }
    StopCamera();
}

TEST_F(TarnoBed, RangeMapAndByteConfidenceEqualTheReference) {
    Open();
    SetFormat(cRange, cCoord3D_C16);
    ASSERT_EQ(Write32(cScan3dCoordinateSelector, cCoordinateC), GC_ERR_SUCCESS);
    const float invalid = 70000.0f;  // clamped to 65535 in the range map
    uint32_t bits;
    std::memcpy(&bits, &invalid, 4);
    ASSERT_EQ(Write32(cScan3dInvalidDataValue, bits), GC_ERR_SUCCESS);
    SetFormat(cConfidence, cConfidence8);
    Enable(cIntensity, false);
    OpenStream();
    const size_t payload = StreamPayloadSize();
    ASSERT_EQ(payload, size_t(W) * H * 3);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(gentl.DSQueueBuffer(hDS, Announce(payload)), GC_ERR_SUCCESS);
    StartCamera();
    for (int frame = 0; frame < 2; ++frame) {
        BUFFER_HANDLE h = NextBuffer();
        ASSERT_NE(h, nullptr);
        CheckBuffer(this, gentl, hDS, h,
                    {{PART_DATATYPE_3D_IMAGE, cCoord3D_C16, 2}, {PART_DATATYPE_CONFIDENCE_MAP, cConfidence8, 1}},
                    65535);
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    }
    StopCamera();
}

TEST_F(TarnoBed, SmallBufferDoesNotStallTheBuffersAfterIt) {
    Open();
    OpenStream();
    const size_t payload = StreamPayloadSize();
    BUFFER_HANDLE small = Announce(payload - 1);
    BUFFER_HANDLE big1 = Announce(payload), big2 = Announce(payload);
    for (BUFFER_HANDLE h : {small, big1, big2}) ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    StartCamera();
    BUFFER_HANDLE first = NextBuffer();
    ASSERT_EQ(first, small);
    EXPECT_TRUE(BufferInfo<bool8_t>(first, BUFFER_INFO_IS_INCOMPLETE));
    EXPECT_EQ(BufferInfo<uint32_t>(first, cInfoTransportCode), cStatusBufferTooSmall);
    char text[256] = {0};
    size_t size = sizeof(text);
    INFO_DATATYPE type = 0;
    ASSERT_EQ(gentl.DSGetBufferInfo(hDS, first, cInfoTransportText, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "Insufficient output buffer size.");
    uint32_t parts = 0;
    EXPECT_NE(gentl.DSGetNumBufferParts(hDS, first, &parts), GC_ERR_SUCCESS);
    BUFFER_HANDLE second = NextBuffer();
    ASSERT_EQ(second, big1);
    EXPECT_FALSE(BufferInfo<bool8_t>(second, BUFFER_INFO_IS_INCOMPLETE));
    ASSERT_EQ(gentl.DSGetNumBufferParts(hDS, second, &parts), GC_ERR_SUCCESS);
    EXPECT_EQ(parts, 3u);
    EXPECT_EQ(NextBuffer(), big2);
    StopCamera();
    // Queued again, the small buffer carries nothing of its earlier delivery.
    ASSERT_EQ(gentl.DSQueueBuffer(hDS, small), GC_ERR_SUCCESS);
    EXPECT_FALSE(BufferInfo<bool8_t>(small, BUFFER_INFO_IS_INCOMPLETE));
    EXPECT_EQ(BufferInfo<uint32_t>(small, cInfoTransportCode), 0u);
    size = sizeof(text);
    std::memset(text, 0, sizeof(text));
    EXPECT_EQ(gentl.DSGetBufferInfo(hDS, small, cInfoTransportText, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "");
}

// DSStartAcquisition with a count on a camera that streams already: exactly that many
// filled buffers come out, whether the consumer collects them later or waits already;
// the others stay queued.
TEST_F(TarnoBed, CountedStartDeliversExactlyTheFramesAskedFor) {
    Open();
    OpenStream();
    const size_t payload = StreamPayloadSize();
    for (int i = 0; i < 8; ++i) ASSERT_EQ(gentl.DSQueueBuffer(hDS, Announce(payload)), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    ASSERT_EQ(Write32(cAcquisitionStart, 1), GC_ERR_SUCCESS);
    const struct {
        uint64_t count;
        bool consumerWaits;
    } cases[] = {{2, false}, {1, true}, {2, false}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<BUFFER_HANDLE> delivered;
        auto drain = [&](uint64_t waitMs) {
            for (;;) {
                S_EVENT_NEW_BUFFER data = {};
                size_t size = sizeof(data);
                if (gentl.EventGetData(hEvent, &data, &size, waitMs) != GC_ERR_SUCCESS) return;
                delivered.push_back(data.BufferHandle);
            }
        };
        std::thread waiter;
        if (c.consumerWaits) {
            waiter = std::thread([&] { drain(2000); });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, c.count), GC_ERR_SUCCESS);
        if (c.consumerWaits) {
            waiter.join();
        } else {
            // Long enough for the camera to send more frames than there are buffers.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            drain(200);
        }
        EXPECT_EQ(delivered.size(), c.count);
        for (BUFFER_HANDLE h : delivered) {
            EXPECT_FALSE(BufferInfo<bool8_t>(h, BUFFER_INFO_IS_INCOMPLETE));
            EXPECT_TRUE(BufferInfo<bool8_t>(h, BUFFER_INFO_NEW_DATA));
            ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
        }
        size_t queued = 0, size = sizeof(queued);
        INFO_DATATYPE type = 0;
        EXPECT_EQ(gentl.DSGetInfo(hDS, STREAM_INFO_NUM_QUEUED, &type, &queued, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(queued, 8u);
        ASSERT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(Write32(cAcquisitionStop, 1), GC_ERR_SUCCESS);
}

// Buffers too small for the frame go out unfilled and marked, but are not among the
// frames asked for: with one frame asked for, the one after them is filled and nothing
// comes after it.
TEST_F(TarnoBed, TooSmallBuffersDoNotCountTowardTheFramesAskedFor) {
    Open();
    OpenStream();
    const size_t payload = StreamPayloadSize();
    const BUFFER_HANDLE small1 = Announce(4096), small2 = Announce(4096), big = Announce(payload),
                        spare = Announce(payload);
    for (BUFFER_HANDLE h : {small1, small2, big, spare}) ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    ASSERT_EQ(Write32(cAcquisitionStart, 1), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE small : {small1, small2}) {
        ASSERT_EQ(NextBuffer(), small);
        EXPECT_TRUE(BufferInfo<bool8_t>(small, BUFFER_INFO_IS_INCOMPLETE));
        EXPECT_EQ(BufferInfo<size_t>(small, BUFFER_INFO_SIZE_FILLED), 0u);
        EXPECT_EQ(BufferInfo<uint32_t>(small, cInfoTransportCode), cStatusBufferTooSmall);
    }
    ASSERT_EQ(NextBuffer(), big);
    EXPECT_FALSE(BufferInfo<bool8_t>(big, BUFFER_INFO_IS_INCOMPLETE));
    S_EVENT_NEW_BUFFER data = {};
    size_t size = sizeof(data);
    EXPECT_EQ(gentl.EventGetData(hEvent, &data, &size, 500), GC_ERR_TIMEOUT) << "nothing after the frame asked for";
    uint64_t delivered = 0;
    INFO_DATATYPE type = 0;
    size = sizeof(delivered);
    EXPECT_EQ(gentl.DSGetInfo(hDS, STREAM_INFO_NUM_DELIVERED, &type, &delivered, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(delivered, 3u);
    bool8_t acquiring = 1;
    size = sizeof(acquiring);
    EXPECT_EQ(gentl.DSGetBufferInfo(hDS, spare, BUFFER_INFO_IS_ACQUIRING, &type, &acquiring, &size), GC_ERR_SUCCESS);
    EXPECT_FALSE(acquiring) << "the automatic stop followed the filled buffer";
    StopCamera();
}

// A consumer that stops without collecting: the two buffers an acquisition filled wait
// on the output queue when it stops. They are the consumer's, not frames of the next
// acquisition: a start for one frame delivers them and then exactly one frame of its own,
// which the camera sent after that start. The emulated camera stamps its frames with the
// monotonic clock in nanoseconds (1 GHz ticks), so a frame sent after the start carries a
// stamp at most a few periods older than it, while the left-overs are older than the wait.
TEST_F(TarnoBed, LeftOversOfAStoppedAcquisitionDoNotCountTowardTheNextStart) {
    Open();
    OpenStream();
    const size_t payload = StreamPayloadSize();
    const BUFFER_HANDLE h[4] = {Announce(payload), Announce(payload), Announce(payload), Announce(payload)};
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    ASSERT_EQ(Write32(cAcquisitionStart, 1), GC_ERR_SUCCESS);
    auto monotonicMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    };
    const int rounds = 4;
    const int64_t staleMs = 200;  // six periods at 30 frames per second
    int withoutNewFrame = 0, withMoreFrames = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        gentl.FillAndStop(hDS, {h[0], h[1]}, 2);
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(gentl.StreamCount(hDS, STREAM_INFO_NUM_AWAIT_DELIVERY), 2u);
        const uint64_t leftOverId = BufferInfo<uint64_t>(h[1], BUFFER_INFO_FRAMEID);
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h[2]), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h[3]), GC_ERR_SUCCESS);
        const int64_t startMs = monotonicMs();
        ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_SUCCESS);
        // Everything that comes: up to 5 s for the first three (a slow machine), then
        // until 1.5 s pass without one.
        const std::vector<BUFFER_HANDLE> delivered = gentl.TakeUntilQuiet(hEvent, 3, 5000, 1500);
        ASSERT_GE(delivered.size(), 2u);
        EXPECT_EQ(delivered[0], h[0]);
        EXPECT_EQ(delivered[1], h[1]);
        const size_t fresh = delivered.size() - 2;
        if (fresh == 0) ++withoutNewFrame;
        if (fresh > 1) ++withMoreFrames;
        if (fresh > 0) {
            const BUFFER_HANDLE n = delivered[2];
            EXPECT_EQ(n, h[2]);
            EXPECT_TRUE(BufferInfo<bool8_t>(n, BUFFER_INFO_NEW_DATA));
            EXPECT_FALSE(BufferInfo<bool8_t>(n, BUFFER_INFO_IS_INCOMPLETE));
            const uint64_t id = BufferInfo<uint64_t>(n, BUFFER_INFO_FRAMEID);
            EXPECT_GT(id, leftOverId);
            const int64_t stampMs = int64_t(BufferInfo<uint64_t>(n, BUFFER_INFO_TIMESTAMP) / 1000000u);
            EXPECT_GE(stampMs, startMs - staleMs)
                << "frame " << id << " stamped " << startMs - stampMs << " ms before the start";
        }
        EXPECT_TRUE(gentl.StreamIsGrabbing(hDS)) << "grabbing until stopped";
        EXPECT_EQ(gentl.StreamCount(hDS, STREAM_INFO_NUM_QUEUED), 4 - delivered.size());
        ASSERT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    }
    std::printf("rounds without a new frame after the left-overs: %d/%d, with more than one: %d/%d\n", withoutNewFrame,
                rounds, withMoreFrames, rounds);
    EXPECT_EQ(withoutNewFrame, 0);
    EXPECT_EQ(withMoreFrames, 0);
    EXPECT_EQ(Write32(cAcquisitionStop, 1), GC_ERR_SUCCESS);
}

TEST_F(TarnoBed, StartAndStopThousandTimes) {
    Open();
    OpenStream();
    const size_t payload = StreamPayloadSize();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(gentl.DSQueueBuffer(hDS, Announce(payload)), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    ASSERT_EQ(Write32(cAcquisitionStart, 1), GC_ERR_SUCCESS);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS) << i;
        ASSERT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS) << i;
        // Delivered buffers go back; the others stay queued.
        S_EVENT_NEW_BUFFER data = {};
        size_t size = sizeof(data);
        while (gentl.EventGetData(hEvent, &data, &size, 0) == GC_ERR_SUCCESS) {
            ASSERT_EQ(gentl.DSQueueBuffer(hDS, data.BufferHandle), GC_ERR_SUCCESS);
            size = sizeof(data);
        }
    }
    // Still acquiring afterwards.
    ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_NE(NextBuffer(), nullptr);
    StopCamera();
}

// Only in a bed whose camera sends frames the processing cannot take (TARNO_EXPECT_FRAMES
// gives how many it delivers properly first): those frames are dropped, the consumer's
// buffers stay queued for later frames, and the acquisition stops at once.
TEST_F(TarnoBed, UnusableRawFramesAreDroppedWithoutTakingBuffers) {
    const std::string good = Env("TARNO_EXPECT_FRAMES");
    if (good.empty()) GTEST_SKIP() << "the camera's frames are all usable in this bed";
    Open();
    OpenStream();
    const size_t payload = StreamPayloadSize();
    const int count = 3;
    for (int i = 0; i < count; ++i) ASSERT_EQ(gentl.DSQueueBuffer(hDS, Announce(payload)), GC_ERR_SUCCESS);
    StartCamera();
    for (int i = 0; i < std::atoi(good.c_str()); ++i) {
        BUFFER_HANDLE h = NextBuffer();
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    }
    S_EVENT_NEW_BUFFER data = {};
    size_t size = sizeof(data);
    EXPECT_EQ(gentl.EventGetData(hEvent, &data, &size, 1500), GC_ERR_TIMEOUT);
    size_t queued = 0;
    INFO_DATATYPE type = 0;
    size = sizeof(queued);
    ASSERT_EQ(gentl.DSGetInfo(hDS, STREAM_INFO_NUM_QUEUED, &type, &queued, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(queued, size_t(count));
    const auto before = std::chrono::steady_clock::now();
    StopCamera();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

// Every flush kind and every revoke while the grab thread fills buffers: afterwards every
// announced buffer is in exactly one place, which the full discard and revoke prove.
TEST_F(TarnoBed, FlushAndRevokeWhileFilling) {
    Open();
    OpenStream();
    const size_t payload = StreamPayloadSize();
    const int count = 4;
    std::vector<BUFFER_HANDLE> buffers;
    for (int i = 0; i < count; ++i) buffers.push_back(Announce(payload));
    for (BUFFER_HANDLE h : buffers) ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    StartCamera();
    const ACQ_QUEUE_TYPE kinds[] = {ACQ_QUEUE_INPUT_TO_OUTPUT, ACQ_QUEUE_OUTPUT_DISCARD, ACQ_QUEUE_ALL_TO_INPUT,
                                    ACQ_QUEUE_UNQUEUED_TO_INPUT, ACQ_QUEUE_ALL_DISCARD};
    for (int round = 0; round < 40; ++round) {
        for (ACQ_QUEUE_TYPE kind : kinds) {
            ASSERT_EQ(gentl.DSFlushQueue(hDS, kind), GC_ERR_SUCCESS) << kind;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        // Everything unqueued now: each buffer can be revoked exactly once, and announced again.
        ASSERT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        size_t announced = 0, size = sizeof(announced);
        INFO_DATATYPE type = 0;
        ASSERT_EQ(gentl.DSGetInfo(hDS, STREAM_INFO_NUM_ANNOUNCED, &type, &announced, &size), GC_ERR_SUCCESS);
        ASSERT_EQ(announced, size_t(count));
        if (round % 4 == 0) {
            // Revoked while the grab thread runs; announced again only once it stopped.
            for (BUFFER_HANDLE h : buffers) {
                ASSERT_EQ(gentl.DSRevokeBuffer(hDS, h, nullptr, nullptr), GC_ERR_SUCCESS);
                EXPECT_NE(gentl.DSRevokeBuffer(hDS, h, nullptr, nullptr), GC_ERR_SUCCESS);
            }
            ASSERT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
            for (BUFFER_HANDLE& h : buffers) h = Announce(payload);
            ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        }
        ASSERT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_UNQUEUED_TO_INPUT), GC_ERR_SUCCESS);
        // Frames keep coming into the queued buffers.
        EXPECT_NE(NextBuffer(), nullptr);
        ASSERT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_TO_INPUT), GC_ERR_SUCCESS);
    }
    StopCamera();
    ASSERT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE h : buffers) EXPECT_EQ(gentl.DSRevokeBuffer(hDS, h, nullptr, nullptr), GC_ERR_SUCCESS);
}

}  // namespace

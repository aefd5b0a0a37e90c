// The emulator's time-of-flight camera through ProducerGigE.cti, as a generic GigE Vision
// camera, in the network test bed: it is listed (with GEV_GENTL_ENABLE_TOF_DEVICES=1; the
// producer leaves family cameras to the ToF producer otherwise), its own description comes through the
// remote port, its little-endian registers read right, and its raw frames arrive
// bit-exact against the frame generator. The bed starts camera 0 with --tof and the seed,
// firmware text and refused register given in the environment (see CMakeLists.txt).
#include "BedConsumerTest.h"
#include "TofFrameGenerator.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace GenTL;

namespace {

const uint32_t cMono16 = 0x01100007;

class TofThroughProducerGigE : public CBedConsumerTest {
protected:
    void SetUp() override {
        CBedConsumerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(BedEnv("GEV_GENTL_ENABLE_TOF_DEVICES"), "1") << "the family camera is listed on request only";
        for (const char* name :
             {"TOF_EMULATOR_SEED", "TOF_EMULATOR_FIRMWARE", "TOF_EMULATOR_REFUSED", "TOF_EMULATOR_REFUSED_ADDRESS"})
            ASSERT_FALSE(BedEnv(name).empty()) << name << " not set";
        ASSERT_EQ(gentl.IFUpdateDeviceList(hIF, nullptr, 1000), GC_ERR_SUCCESS);
        uint32_t count = 0;
        ASSERT_EQ(gentl.IFGetNumDevices(hIF, &count), GC_ERR_SUCCESS);
        ASSERT_EQ(count, 1u);
        size_t size = sizeof(deviceId);
        ASSERT_EQ(gentl.IFGetDeviceID(hIF, 0, deviceId, &size), GC_ERR_SUCCESS);
    }
    std::string DeviceInfoText(DEVICE_INFO_CMD cmd) {
        char text[256] = {0};
        size_t size = sizeof(text);
        INFO_DATATYPE type = 0;
        EXPECT_EQ(gentl.IFGetDeviceInfo(hIF, deviceId, cmd, &type, text, &size), GC_ERR_SUCCESS) << cmd;
        return text;
    }
    void Open() {
        ASSERT_EQ(gentl.IFOpenDevice(hIF, deviceId, DEVICE_ACCESS_CONTROL, &hDev), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DevGetPort(hDev, &hPort), GC_ERR_SUCCESS);
    }
    // The camera's description through the remote port's URL, and its register nodes.
    void ReadDescription() {
        uint32_t urls = 0;
        ASSERT_EQ(gentl.GCGetNumPortURLs(hPort, &urls), GC_ERR_SUCCESS);
        ASSERT_EQ(urls, 1u);
        char url[1024] = {0};
        size_t size = sizeof(url);
        ASSERT_EQ(gentl.GCGetPortURL(hPort, url, &size), GC_ERR_SUCCESS);
        const std::string text = url;
        const size_t a = text.find(';'), b = text.find(';', a + 1);
        ASSERT_NE(b, std::string::npos) << text;
        const uint64_t address = std::strtoull(text.substr(a + 1).c_str(), nullptr, 16);
        size_t length = std::strtoull(text.substr(b + 1).c_str(), nullptr, 16);
        std::vector<char> xml(length + 1, 0);
        ASSERT_EQ(gentl.GCReadPort(hPort, address, xml.data(), &length), GC_ERR_SUCCESS);
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(xml.data()), tinyxml2::XML_SUCCESS);
        for (const tinyxml2::XMLElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
            const tinyxml2::XMLElement* node = e->FirstChildElement("Address");
            if (e->Attribute("Name") && node && node->GetText())
                addresses.emplace(e->Attribute("Name"), std::strtoull(node->GetText(), nullptr, 0));
        }
        ASSERT_TRUE(addresses.count("AcquisitionStart_pValue"));
    }
    uint64_t At(const std::string& name) {
        EXPECT_TRUE(addresses.count(name)) << name;
        return addresses[name];
    }
    GC_ERROR ReadLE(const std::string& name, uint32_t* value) {
        uint8_t raw[4] = {0, 0, 0, 0};
        size_t size = 4;
        const GC_ERROR rc = gentl.GCReadPort(hPort, At(name), raw, &size);
        *value = uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24;
        return rc;
    }
    uint32_t LE(const std::string& name) {
        uint32_t v = 0;
        EXPECT_EQ(ReadLE(name, &v), GC_ERR_SUCCESS) << name;
        return v;
    }
    float Float(const std::string& name) {
        const uint32_t bits = LE(name);
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    void WriteLE(const std::string& name, uint32_t value) {
        const uint8_t raw[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        size_t size = 4;
        EXPECT_EQ(gentl.GCWritePort(hPort, At(name), raw, &size), GC_ERR_SUCCESS) << name;
    }
    template <class T>
    T Info(BUFFER_HANDLE h, BUFFER_INFO_CMD cmd) {
        return gentl.BufferInfo<T>(hDS, h, cmd);
    }

    char deviceId[256] = {0};
    DEV_HANDLE hDev = nullptr;
    PORT_HANDLE hPort = nullptr;
    DS_HANDLE hDS = nullptr;
    EVENT_HANDLE hEvent = nullptr;
    std::map<std::string, uint64_t> addresses;
};

}  // namespace

// Asked for with GEV_GENTL_ENABLE_TOF_DEVICES=1, the family camera is listed under its full
// model name, as any GigE Vision camera.
TEST_F(TofThroughProducerGigE, ListedAsItsFamilyModel) {
    EXPECT_EQ(DeviceInfoText(DEVICE_INFO_MODEL), "tarno-7-GEV");
    EXPECT_EQ(DeviceInfoText(DEVICE_INFO_VENDOR), "Korvel");
}

// The camera's registers read through the remote port at the addresses its own description
// gives, little-endian, with the configured firmware text and intrinsics.
TEST_F(TofThroughProducerGigE, RegistersReadThroughTheCamerasOwnDescription) {
    Open();
    ReadDescription();
    EXPECT_EQ(LE("SensorWidth_pValue"), 640u);
    EXPECT_EQ(LE("SensorHeight_pValue"), 480u);
    EXPECT_EQ(LE("PayloadSize_pValue"), 1228800u);
    EXPECT_EQ(Float("Scan3dPrincipalPointU_pValue"), 318.5f);
    EXPECT_EQ(Float("Scan3dPrincipalPointV_pValue"), 243.25f);
    EXPECT_EQ(Float("Scan3dFocalLength_pValue"), 612.5f);
    char firmware[257] = {0};
    size_t size = 256;
    ASSERT_EQ(gentl.GCReadPort(hPort, At("DeviceFirmwareVersion_Reg"), firmware, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(firmware, BedEnv("TOF_EMULATOR_FIRMWARE").c_str());
    // The refused register answers an error; its neighbour does not.
    uint32_t value = 0;
    const std::string refused = BedEnv("TOF_EMULATOR_REFUSED");
    EXPECT_EQ(At(refused), std::strtoull(BedEnv("TOF_EMULATOR_REFUSED_ADDRESS").c_str(), nullptr, 0));
    EXPECT_EQ(ReadLE(refused, &value), GC_ERR_IO);
    EXPECT_EQ(ReadLE("WorkingRangeMin_pValue", &value), GC_ERR_SUCCESS);
}

// Raw frames: 640 x 960 Mono16, complete, bit-exact against the generator for their frame id.
TEST_F(TofThroughProducerGigE, RawFramesArriveBitExact) {
    const uint32_t seed = uint32_t(std::strtoul(BedEnv("TOF_EMULATOR_SEED").c_str(), nullptr, 0));
    Open();
    ReadDescription();
    const size_t payload = LE("PayloadSize_pValue");
    ASSERT_EQ(payload, gevemu::kTofRawBytes);
    char id[64] = {0};
    size_t size = sizeof(id);
    ASSERT_EQ(gentl.DevGetDataStreamID(hDev, 0, id, &size), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.DevOpenDataStream(hDev, id, &hDS), GC_ERR_SUCCESS);
    std::vector<BUFFER_HANDLE> buffers(6);
    for (BUFFER_HANDLE& h : buffers) {
        ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(hDS, payload, nullptr, &h), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    }
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    WriteLE("AcquisitionStart_pValue", 1);
    std::vector<uint16_t> expected(gevemu::kTofRawPixels);
    uint64_t previous = 0;
    for (int frame = 0; frame < 10; ++frame) {
        S_EVENT_NEW_BUFFER data = {};
        size = sizeof(data);
        ASSERT_EQ(gentl.EventGetData(hEvent, &data, &size, 5000), GC_ERR_SUCCESS) << "frame " << frame;
        const BUFFER_HANDLE h = data.BufferHandle;
        EXPECT_FALSE(Info<bool8_t>(h, BUFFER_INFO_IS_INCOMPLETE));
        EXPECT_EQ(Info<size_t>(h, BUFFER_INFO_WIDTH), 640u);
        EXPECT_EQ(Info<size_t>(h, BUFFER_INFO_HEIGHT), 960u);
        EXPECT_EQ(Info<size_t>(h, BUFFER_INFO_SIZE_FILLED), gevemu::kTofRawBytes);
        EXPECT_EQ(Info<uint64_t>(h, BUFFER_INFO_PIXELFORMAT), cMono16);
        const uint64_t frameId = Info<uint64_t>(h, BUFFER_INFO_FRAMEID);
        if (frame > 0) {
            EXPECT_EQ(frameId, previous + 1);
        }
        previous = frameId;
        const uint8_t* base = static_cast<const uint8_t*>(Info<void*>(h, BUFFER_INFO_BASE));
        gevemu::GenerateTofRawFrame(seed, frameId, expected.data());
        size_t wrong = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            wrong += base[2 * i] != uint8_t(expected[i]) || base[2 * i + 1] != uint8_t(expected[i] >> 8);
        EXPECT_EQ(wrong, 0u) << "frame " << frameId;
        // The known pixels as a consumer sees them.
        EXPECT_EQ(base[0] | base[1] << 8, 0);
        EXPECT_EQ(base[2 * 639] | base[2 * 639 + 1] << 8, 65535);
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    }
    WriteLE("AcquisitionStop_pValue", 1);
    EXPECT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.GCUnregisterEvent(hDS, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE h : buffers) EXPECT_EQ(gentl.DSRevokeBuffer(hDS, h, nullptr, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
}

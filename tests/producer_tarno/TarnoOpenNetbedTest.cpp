// Opening ToF cameras with ProducerTarno.cti, only through its exported functions, in the
// network test bed: the test starts its own emulated cameras in the bed's two camera
// namespaces, cam0 with the trait or fault of the case and cam1 a good camera, so that it
// can look at what a failed open leaves on the camera.
#include "BedConsumerTest.h"
#include "Emulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace GenTL;

namespace {

constexpr uint32_t kRegMessagePort = 0x0B00;
constexpr uint32_t kRegCcp = 0x0A00;
constexpr uint32_t kRegStreamPort = 0x0D00;
// GVCP commands of the control channel.
constexpr uint16_t kReadReg = 0x0080, kWriteReg = 0x0082, kReadMem = 0x0084, kWriteMem = 0x0086;

std::string Env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}

// An emulated camera of the family in camera namespace `index` of the bed.
gevemu::EmulatorConfig TofCameraConfig(int index, const std::string& serial) {
    const std::string cam = "NETBED_CAM" + std::to_string(index);
    gevemu::EmulatorConfig config;
    config.bindAddress = "0.0.0.0";
    config.currentIp = Env(cam + "_IP");
    config.subnetMask = "255.255.0.0";
    config.netnsPath = Env(cam + "_NETNS");
    config.identity.serial = serial;
    config.identity.mac[5] = uint8_t(0x40 + index);
    config.tof.enabled = true;
    return config;
}

class TarnoOpenBed : public CBedConsumerTest {
protected:
    TarnoOpenBed() : CBedConsumerTest("ProducerTarno", "Korvel tarno GenTL Interface Module") {}

    void SetUp() override {
        CBedConsumerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(Env("NETBED_CAM0_KIND"), "namespace");
        ASSERT_EQ(Env("NETBED_CAM1_KIND"), "namespace");
        good = Start(TofCameraConfig(1, "GOOD1"));
    }
    void TearDown() override {
        CBedConsumerTest::TearDown();
        for (auto* e : {&camera, &good}) {
            if (*e) (*e)->Stop();
        }
    }

    std::unique_ptr<gevemu::Emulator> Start(const gevemu::EmulatorConfig& config) {
        auto emulator = std::make_unique<gevemu::Emulator>(config);
        std::string error;
        EXPECT_TRUE(emulator->Start(&error)) << error;
        return emulator;
    }
    std::string Model(const std::string& id) {
        char text[256] = {0};
        size_t size = sizeof(text);
        INFO_DATATYPE type = 0;
        EXPECT_EQ(gentl.IFGetDeviceInfo(hIF, id.c_str(), DEVICE_INFO_MODEL, &type, text, &size), GC_ERR_SUCCESS);
        return text;
    }
    // Opens, reads the camera's focal length through the host description and closes.
    void OpenAndUse(const std::string& id) {
        DEV_HANDLE hDev = nullptr;
        ASSERT_EQ(gentl.IFOpenDevice(hIF, id.c_str(), DEVICE_ACCESS_CONTROL, &hDev), GC_ERR_SUCCESS)
            << gentl.LastErrorText();
        PORT_HANDLE hPort = nullptr;
        ASSERT_EQ(gentl.DevGetPort(hDev, &hPort), GC_ERR_SUCCESS);
        float focalLength = 0;
        size_t size = sizeof(focalLength);
        EXPECT_EQ(gentl.GCReadPort(hPort, cFocalLength, &focalLength, &size), GC_ERR_SUCCESS) << gentl.LastErrorText();
        EXPECT_EQ(focalLength, 612.5f);
        EXPECT_EQ(gentl.DevClose(hDev), GC_ERR_SUCCESS);
    }

    static constexpr uint64_t cFocalLength = 0x1100010;  // Scan3dFocalLength in the host description

    std::unique_ptr<gevemu::Emulator> camera;  // cam0
    std::unique_ptr<gevemu::Emulator> good;    // cam1
};

// --- Listing and opening --------------------------------------------------------------

// The GigE producer leaves cameras with "tof" in their model name to this one, which lists
// them like any camera of the family.
TEST_F(TarnoOpenBed, ListsFamilyCamerasWithToFInTheirModelName) {
    gevemu::EmulatorConfig config = TofCameraConfig(0, "TOF0");
    config.identity.model = "tarno-7-ToF-GEV";
    camera = Start(config);
    const std::string id = FindDevice("TOF0");
    ASSERT_FALSE(id.empty()) << "a family camera named tarno-7-ToF-GEV is not listed";
    EXPECT_EQ(Model(id), "tarno-7-ToF");
    OpenAndUse(id);
}

// The description is the last thing in the camera's memory, and its size is no whole number
// of words. The camera reads whole aligned words only, as GigE Vision has it: the download
// asks for nothing else, so a good open reports no failure on the consumer's error output.
TEST_F(TarnoOpenBed, OpensACameraWhoseMemoryEndsWithItsDescription) {
    gevemu::EmulatorConfig config = TofCameraConfig(0, "END0");
    config.memoryEndsWithXml = true;
    camera = Start(config);
    ASSERT_NE(camera->Xml().size() % 4, 0u) << "the case needs a description that is no whole number of words";
    const std::string id = FindDevice("END0");
    ASSERT_FALSE(id.empty());
    testing::internal::CaptureStderr();
    OpenAndUse(id);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("Error"), std::string::npos) << printed;
}

// A camera that cannot be opened: the open fails with its reason and leaves nothing behind,
// neither on the camera nor in the producer.
struct FailedOpen {
    const char* name;
    void (*fault)(gevemu::EmulatorConfig&);
    GC_ERROR code;     // the last error
    const char* text;  // the start of its text
};

void PrintTo(const FailedOpen& c, std::ostream* os) { *os << c.name; }

class FailedOpenBed : public TarnoOpenBed, public ::testing::WithParamInterface<FailedOpen> {};

TEST_P(FailedOpenBed, FailsWithItsReasonAndLeavesNothingOpen) {
    const FailedOpen& c = GetParam();
    gevemu::EmulatorConfig config = TofCameraConfig(0, "BAD0");
    c.fault(config);
    camera = Start(config);
    const std::string id = FindDevice("BAD0");
    ASSERT_FALSE(id.empty());
    const std::string goodId = FindDevice("GOOD1");
    ASSERT_FALSE(goodId.empty());

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        DEV_HANDLE hDev = nullptr;
        // The second attempt finds the camera free again: a privilege kept by the first
        // would make it fail as "in use" instead.
        EXPECT_EQ(gentl.IFOpenDevice(hIF, id.c_str(), DEVICE_ACCESS_CONTROL, &hDev), GC_ERR_CUSTOM_ID - 1);
        EXPECT_EQ(hDev, nullptr);
        EXPECT_EQ(gentl.LastErrorCode(), c.code);
        const std::string text = gentl.LastErrorText();
        EXPECT_EQ(text.substr(0, std::string(c.text).size()), c.text) << text;
        EXPECT_EQ(camera->Register(kRegCcp), 0u) << "the control privilege is kept";
        EXPECT_EQ(camera->Register(kRegStreamPort), 0u) << "a stream channel is open";
        EXPECT_EQ(camera->Register(kRegMessagePort), 0u) << "a message channel is open";
    }
    // The producer is in order: the good camera opens and works.
    OpenAndUse(goodId);
    EXPECT_EQ(good->Register(kRegCcp), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedOpenBed,
    ::testing::Values(FailedOpen{"DescriptionUnreadable",
                                 [](gevemu::EmulatorConfig& c) {
                                     gevemu::RefusedRegister refused;
                                     refused.address = gevemu::kXmlBase;
                                     c.refusedRegisters.push_back(refused);
                                 },
                                 GC_ERR_IO, "Failed to read GenApi XML file from device. Error code: 0x"},
                      FailedOpen{"DescriptionUnparsable", [](gevemu::EmulatorConfig& c) { c.damagedXml = true; },
                                 GC_ERR_IO, "Failed to parse GenApi XML file."},
                      FailedOpen{"SensorWidthUnreadable",
                                 [](gevemu::EmulatorConfig& c) {
                                     gevemu::RefusedRegister refused;
                                     refused.name = "SensorWidth_pValue";
                                     c.refusedRegisters.push_back(refused);
                                 },
                                 GC_ERR_IO, "Failed to read sensor dimensions from camera"},
                      FailedOpen{"SensorHeightUnreadable",
                                 [](gevemu::EmulatorConfig& c) {
                                     gevemu::RefusedRegister refused;
                                     refused.name = "SensorHeight_pValue";
                                     c.refusedRegisters.push_back(refused);
                                 },
                                 GC_ERR_IO, "Failed to read sensor dimensions from camera"}),
    [](const ::testing::TestParamInfo<FailedOpen>& info) { return std::string(info.param.name); });

// --- Control channel timeouts ------------------------------------------------------------

// After the open every kind of control transaction waits 1000 ms for its acknowledge: with
// the camera answering 2500 ms late, the transaction is repeated after about that long (and
// the late answer still completes it, within the repeats).
TEST_F(TarnoOpenBed, ControlTimeoutsAreOneSecondAfterTheOpen) {
    const std::string id = FindDevice("GOOD1");
    ASSERT_FALSE(id.empty());
    DEV_HANDLE hDev = nullptr;
    ASSERT_EQ(gentl.IFOpenDevice(hIF, id.c_str(), DEVICE_ACCESS_CONTROL, &hDev), GC_ERR_SUCCESS)
        << gentl.LastErrorText();
    PORT_HANDLE hPort = nullptr;
    ASSERT_EQ(gentl.DevGetPort(hDev, &hPort), GC_ERR_SUCCESS);
    // Plain camera memory, past every host register: a word goes as a register access, two
    // words as a memory access.
    const uint64_t scratch = gevemu::kScratchBase;
    const struct {
        const char* name;
        uint16_t command;
        size_t size;
        bool write;
    } probes[] = {{"ReadReg", kReadReg, 4, false},
                  {"WriteReg", kWriteReg, 4, true},
                  {"ReadMem", kReadMem, 8, false},
                  {"WriteMem", kWriteMem, 8, true}};
    for (const auto& p : probes) {
        SCOPED_TRACE(p.name);
        const size_t before = good->Requests().size();
        std::string error;
        ASSERT_TRUE(good->ReplaceFaults("delay@*:2500", &error)) << error;
        uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        size_t size = p.size;
        if (p.write) {
            EXPECT_EQ(gentl.GCWritePort(hPort, scratch, bytes, &size), GC_ERR_SUCCESS);
        } else {
            EXPECT_EQ(gentl.GCReadPort(hPort, scratch, bytes, &size), GC_ERR_SUCCESS);
        }
        ASSERT_TRUE(good->ReplaceFaults("", &error)) << error;
        // The datagrams of this transaction: the first one and its repeats (same id).
        std::vector<uint64_t> sent;
        int id = -1;
        const std::vector<gevemu::RequestRecord> requests = good->Requests();
        for (size_t i = before; i < requests.size(); ++i) {
            const gevemu::RequestRecord& r = requests[i];
            if (r.command != p.command || r.firstAddress != scratch) continue;
            if (id < 0) id = r.requestId;
            if (r.requestId == id) sent.push_back(r.atMs);
        }
        ASSERT_GE(sent.size(), 2u) << "not repeated: the timeout is 2500 ms or longer";
        const uint64_t timeout = sent[1] - sent[0];
        EXPECT_GE(timeout, 900u);
        EXPECT_LT(timeout, 2400u);
    }
    EXPECT_EQ(gentl.DevClose(hDev), GC_ERR_SUCCESS);
}

}  // namespace

// The GigE device through ProducerGigE.cti's exported functions only, in the network
// test bed: an in-process emulator in the bed's camera namespace (or Debian's
// independent simulator) is opened with each access flag, its description and
// registers are read and written through the remote port, its loss is reported on the
// device's module event and its event messages arrive on the remote-device event.
// Runs inside tests/netbed/netbed.sh, never on real interfaces.
#include "BedConsumerTest.h"

#include "Emulator.h"
#include "EventSender.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace GenTL;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using gevemu::EventSender;

constexpr uint32_t kRegCcp = 0x0A00;
constexpr uint32_t kRegHeartbeat = 0x0938;
constexpr uint64_t kDevRegEventSelector = 0x9A0;
constexpr uint64_t kDevRegEventNotification = 0x9A4;
constexpr uint64_t kDevRegEndianess = 0x94C;

std::string Env(const std::string& name) { return BedEnv(name); }

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old.reset(new std::string(old));
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::unique_ptr<std::string> m_old;
};

// The producer opened up to the interface, on the bed's first camera.
class BedConsumer : public CBedConsumerTest {
protected:
    GC_ERROR OpenDevice(const std::string& id, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* ph) {
        return gentl.IFOpenDevice(hIF, id.c_str(), flags, ph);
    }

    PORT_HANDLE RemotePort(DEV_HANDLE hDev) {
        PORT_HANDLE port = nullptr;
        EXPECT_EQ(gentl.DevGetPort(hDev, &port), GC_ERR_SUCCESS);
        return port;
    }

    std::string PortUrl(PORT_HANDLE port) {
        size_t size = 0;
        EXPECT_EQ(gentl.GCGetPortURL(port, nullptr, &size), GC_ERR_SUCCESS);
        std::vector<char> text(size + 1, '\0');
        EXPECT_EQ(gentl.GCGetPortURL(port, text.data(), &size), GC_ERR_SUCCESS);
        return text.data();
    }

    // Reads the whole description the port's URL names.
    std::string ReadDescription(PORT_HANDLE port, uint64_t* pAddress = nullptr, size_t* pSize = nullptr) {
        const std::string url = PortUrl(port);
        const size_t first = url.find(';');
        const size_t second = url.find(';', first + 1);
        const size_t query = url.find('?');
        if (first == std::string::npos || second == std::string::npos) return "";
        const uint64_t address = std::stoull(url.substr(first + 1, second - first - 1), nullptr, 16);
        const size_t size = std::stoull(url.substr(second + 1, query - second - 1), nullptr, 16);
        std::string bytes(size, '\0');
        size_t length = size;
        EXPECT_EQ(gentl.GCReadPort(port, address, &bytes[0], &length), GC_ERR_SUCCESS);
        if (pAddress) *pAddress = address;
        if (pSize) *pSize = size;
        return bytes;
    }

    uint32_t ReadModule(void* handle, uint64_t address) {
        uint32_t value = 0;
        size_t size = 4;
        EXPECT_EQ(gentl.GCReadPort(handle, address, &value, &size), GC_ERR_SUCCESS) << std::hex << address;
        return value;
    }

    void WriteModule(void* handle, uint64_t address, uint32_t value) {
        size_t size = 4;
        EXPECT_EQ(gentl.GCWritePort(handle, address, &value, &size), GC_ERR_SUCCESS) << std::hex << address;
    }
};

// An emulator of our own in the bed's first camera namespace.
class EmulatorBed : public BedConsumer {
protected:
    void SetUp() override {
        BedConsumer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(Env("NETBED_CAM0_KIND"), "namespace");
        xmlPath = OddSizedXml();
        ASSERT_FALSE(xmlPath.empty());
        config.bindAddress = "0.0.0.0";
        config.currentIp = Env("NETBED_CAM0_IP");
        config.subnetMask = "255.255.0.0";
        config.netnsPath = Env("NETBED_CAM0_NETNS");
        config.capabilities = 0xC000001F;  // with EVENT and EVENTDATA
        config.xmlPath = xmlPath;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        serial = "EMU" + std::to_string(std::hash<std::string>()(info->name()) % 100000);
        config.identity.serial = serial;
    }
    void TearDown() override {
        BedConsumer::TearDown();
        if (emulator) emulator->Stop();
        if (!xmlPath.empty()) unlink(xmlPath.c_str());
    }
    void StartEmulator() {
        emulator.reset(new gevemu::Emulator(config));
        std::string error;
        ASSERT_TRUE(emulator->Start(&error)) << error;
        std::ifstream in(xmlPath, std::ios::binary);
        xml.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        id = FindDevice(serial);
        ASSERT_FALSE(id.empty()) << serial;
    }
    // The emulator's own description, padded to a size that is not a word multiple.
    static std::string OddSizedXml() {
        std::ifstream in(EMULATOR_XML_PATH, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        while (text.size() % 4 != 3) text += '\n';
        char path[] = "/tmp/gige_bed_XXXXXX.xml";
        const int fd = mkstemps(path, 4);
        if (fd < 0) return "";
        const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
        close(fd);
        return ok ? path : "";
    }
    DEV_HANDLE OpenOrFail(DEVICE_ACCESS_FLAGS flags = DEVICE_ACCESS_CONTROL) {
        DEV_HANDLE h = nullptr;
        EXPECT_EQ(OpenDevice(id, flags, &h), GC_ERR_SUCCESS);
        return h;
    }

    gevemu::EmulatorConfig config;
    std::unique_ptr<gevemu::Emulator> emulator;
    std::string xmlPath;
    std::string xml;
    std::string serial;
    std::string id;
};

// --- privilege ---------------------------------------------------------------------

TEST_F(EmulatorBed, EachAccessFlagTakesItsPrivilege) {
    StartEmulator();
    const struct {
        DEVICE_ACCESS_FLAGS flags;
        uint32_t ccp;
    } rows[] = {{DEVICE_ACCESS_EXCLUSIVE, 3}, {DEVICE_ACCESS_CONTROL, 2}, {DEVICE_ACCESS_READONLY, 0}};
    for (const auto& row : rows) {
        DEV_HANDLE hDev = nullptr;
        ASSERT_EQ(OpenDevice(id, row.flags, &hDev), GC_ERR_SUCCESS) << row.flags;
        EXPECT_EQ(emulator->Register(kRegCcp), row.ccp) << row.flags;
        EXPECT_EQ(gentl.DevClose(hDev), GC_ERR_SUCCESS);
        EXPECT_EQ(emulator->Register(kRegCcp), 0u) << row.flags;
    }
    DEV_HANDLE hDev = nullptr;
    EXPECT_EQ(OpenDevice(id, DEVICE_ACCESS_NONE, &hDev), GC_ERR_ACCESS_DENIED);
}

TEST_F(EmulatorBed, DeniedAndSilentCameras) {
    StartEmulator();
    // Another application on the camera's own network takes exclusive control.
    DEV_HANDLE hDev = nullptr;
    EventSender other;
    std::string error;
    ASSERT_TRUE(other.Open("127.0.0.1", Env("NETBED_CAM0_NETNS"), &error)) << error;
    sockaddr_in camera{};
    camera.sin_family = AF_INET;
    camera.sin_port = htons(3956);
    camera.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::vector<uint8_t> takeControl{0x42, 0x01, 0x00, 0x82, 0x00, 0x08, 0x00, 0x01,
                                           0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x01};
    const std::vector<uint8_t> ack = other.Send(takeControl, camera, 1000);
    ASSERT_GE(ack.size(), 8u);
    ASSERT_EQ(ack[0] << 8 | ack[1], 0) << "the other application holds exclusive control";
    for (DEVICE_ACCESS_FLAGS flags :
         {DEVICE_ACCESS_FLAGS(DEVICE_ACCESS_EXCLUSIVE), DEVICE_ACCESS_FLAGS(DEVICE_ACCESS_CONTROL),
          DEVICE_ACCESS_FLAGS(DEVICE_ACCESS_READONLY)})
        EXPECT_EQ(OpenDevice(id, flags, &hDev), GC_ERR_RESOURCE_IN_USE) << flags;
    emulator->SetSilent(true);
    EXPECT_EQ(OpenDevice(id, DEVICE_ACCESS_CONTROL, &hDev), GC_ERR_NOT_AVAILABLE);
}

// --- heartbeat timeout from the environment -----------------------------------------

TEST_F(EmulatorBed, HeartbeatTimeoutFromTheEnvironment) {
    StartEmulator();
    const struct {
        const char* value;
        uint32_t expected;  // 0: the open fails
    } rows[] = {{nullptr, 3000}, {"10000", 10000}, {"0", 3000}, {"-1", 3000}, {"ten", 3000}, {"750", 750}, {"499", 0}};
    for (const auto& row : rows) {
        ScopedEnv env("GEV_HEARTBEAT_TIMEOUT", row.value);
        emulator->SetRegister(kRegHeartbeat, 1234);
        DEV_HANDLE hDev = nullptr;
        const GC_ERROR rc = OpenDevice(id, DEVICE_ACCESS_CONTROL, &hDev);
        if (row.expected == 0) {
            EXPECT_EQ(rc, GC_ERR_NOT_AVAILABLE) << row.value;
            continue;
        }
        ASSERT_EQ(rc, GC_ERR_SUCCESS) << (row.value ? row.value : "unset");
        EXPECT_EQ(emulator->Register(kRegHeartbeat), row.expected) << (row.value ? row.value : "unset");
        EXPECT_EQ(gentl.DevClose(hDev), GC_ERR_SUCCESS);
    }
}

// --- remote device port ---------------------------------------------------------------

TEST_F(EmulatorBed, RemotePortPublishesAndServesTheCameraDescription) {
    StartEmulator();
    DEV_HANDLE hDev = OpenOrFail();
    PORT_HANDLE port = RemotePort(hDev);
    ASSERT_NE(port, nullptr);
    char hex[64];
    std::snprintf(hex, sizeof(hex), "%zx", (xml.size() + 3) & ~size_t(3));
    EXPECT_EQ(PortUrl(port), std::string("local:///DeviceGEV.xml;100000;") + hex + "?SchemaVersion=1.0.0");
    uint32_t urls = 0;
    EXPECT_EQ(gentl.GCGetNumPortURLs(port, &urls), GC_ERR_SUCCESS);
    EXPECT_EQ(urls, 1u);
    size_t size = 0;
    const std::string bytes = ReadDescription(port, nullptr, &size);
    ASSERT_EQ(size, xml.size() + 1);
    EXPECT_EQ(bytes.substr(0, xml.size()), xml);
    EXPECT_EQ(bytes[xml.size()], '\0');
    for (const gevemu::RequestRecord& r : emulator->Requests())
        if (r.command == 0x0084 && r.firstAddress >= gevemu::kXmlBase) {
            EXPECT_LT(r.firstAddress, gevemu::kXmlBase + xml.size());
        }
    INFO_DATATYPE type = 0;
    char text[64] = {0};
    size_t textSize = sizeof(text);
    ASSERT_EQ(gentl.GCGetPortInfo(port, PORT_INFO_ID, &type, text, &textSize), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "Korvel GEV Device Port");
}

// Only the bytes up to the description's size rounded to a word are padded; a read that
// runs further is the camera's to answer (here the camera's memory ends with the file).
TEST_F(EmulatorBed, ReadPastTheDescriptionIsAskedOfTheCamera) {
    config.memoryEndsWithXml = true;
    StartEmulator();
    DEV_HANDLE hDev = OpenOrFail();
    PORT_HANDLE port = RemotePort(hDev);
    const uint64_t paddedEnd = gevemu::kXmlBase + ((xml.size() + 3) & ~size_t(3));
    const uint64_t lastWord = paddedEnd - 4;
    // The last word alone: three bytes of the file and one byte of padding.
    uint8_t word[4] = {1, 1, 1, 1};
    size_t size = 4;
    ASSERT_EQ(gentl.GCReadPort(port, lastWord, word, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(word), 3), xml.substr(xml.size() - 3));
    EXPECT_EQ(word[3], 0);
    // 64 bytes from the last word: 60 of them lie past the file and are refused by the camera.
    const size_t before = emulator->Requests().size();
    std::vector<uint8_t> bytes(64, 0xEE);
    size = bytes.size();
    EXPECT_EQ(gentl.GCReadPort(port, lastWord, bytes.data(), &size), GC_ERR_IO);
    bool asked = false;
    const std::vector<gevemu::RequestRecord> requests = emulator->Requests();
    for (size_t i = before; i < requests.size(); ++i)
        asked = asked || (requests[i].command == 0x0084 && requests[i].firstAddress == paddedEnd);
    EXPECT_TRUE(asked) << "the read past the file was not forwarded";
    // The device is still there.
    size = 4;
    EXPECT_EQ(gentl.GCReadPort(port, lastWord, word, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DevClose(hDev), GC_ERR_SUCCESS);
}

TEST_F(EmulatorBed, DescriptionLocationFromTheFirstUrl) {
    StartEmulator();
    const struct {
        const char* firstUrl;
        const char* published;  // null: the open fails with GC_ERR_IO
    } rows[] = {
        {"LOCAL:camera.zip;C0000;1235", "local:///DeviceGEV.zip;c0000;1238?SchemaVersion=1.0.0"},
        {"Local:camera.xml;100000;2001?SchemaVersion=1.1.0", "local:///DeviceGEV.xml;100000;2004?SchemaVersion=1.0.0"},
        {"local:///cam.v2.xml;0x8000;0x10", "local:///DeviceGEV.xml;8000;10?SchemaVersion=1.0.0"},
        {"http://example.com/camera.xml", nullptr},
        {"Local:camera.xml;zz;10", nullptr},
        {"Local:camera;100000;10", nullptr},
    };
    for (const auto& row : rows) {
        std::vector<uint8_t> field(512, 0);
        std::memcpy(field.data(), row.firstUrl, std::strlen(row.firstUrl));
        for (uint32_t i = 0; i < 512; i += 4)
            emulator->SetRegister(0x200 + i, uint32_t(field[i]) << 24 | uint32_t(field[i + 1]) << 16 |
                                                 uint32_t(field[i + 2]) << 8 | field[i + 3]);
        DEV_HANDLE hDev = nullptr;
        const GC_ERROR rc = OpenDevice(id, DEVICE_ACCESS_CONTROL, &hDev);
        if (!row.published) {
            EXPECT_EQ(rc, GC_ERR_IO) << row.firstUrl;
            EXPECT_EQ(emulator->Register(kRegCcp), 0u) << "a failed open keeps no privilege";
            continue;
        }
        ASSERT_EQ(rc, GC_ERR_SUCCESS) << row.firstUrl;
        EXPECT_EQ(PortUrl(RemotePort(hDev)), row.published);
        EXPECT_EQ(gentl.DevClose(hDev), GC_ERR_SUCCESS);
    }
}

TEST_F(EmulatorBed, RegistersSingleAndStacked) {
    StartEmulator();
    DEV_HANDLE hDev = OpenOrFail();
    PORT_HANDLE port = RemotePort(hDev);
    // Legacy reads (after open) and standard reads give the same bytes.
    const uint8_t width[4] = {0x00, 0x00, 0x02, 0x80};  // 640, as on the wire
    uint8_t legacy[4] = {};
    size_t size = 4;
    ASSERT_EQ(gentl.GCReadPort(port, gevemu::kRegWidth, legacy, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(std::memcmp(legacy, width, 4), 0);
    WriteModule(hDev, kDevRegEndianess, 1);
    uint8_t standard[4] = {};
    ASSERT_EQ(gentl.GCReadPort(port, gevemu::kRegWidth, standard, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(std::memcmp(standard, width, 4), 0);

    // Stacked writes (legacy: register writes for single words), then stacked reads.
    WriteModule(hDev, kDevRegEndianess, 0);
    uint8_t w1[4] = {0x00, 0x00, 0x01, 0x40};
    uint8_t w2[4] = {0x00, 0x00, 0x00, 0xF0};
    uint8_t scratch[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    PORT_REGISTER_STACK_ENTRY writes[3] = {
        {gevemu::kRegWidth, w1, 4}, {gevemu::kRegHeight, w2, 4}, {gevemu::kScratchBase, scratch, 8}};
    size_t count = 3;
    ASSERT_EQ(gentl.GCWritePortStacked(port, writes, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(emulator->Register(gevemu::kRegWidth), 320u);
    EXPECT_EQ(emulator->Register(gevemu::kRegHeight), 240u);
    EXPECT_EQ(emulator->Register(gevemu::kRegPayloadSize), 320u * 240u);
    uint8_t r1[4] = {}, r2[4] = {}, r3[8] = {};
    PORT_REGISTER_STACK_ENTRY reads[3] = {
        {gevemu::kRegWidth, r1, 4}, {gevemu::kRegPayloadSize, r2, 4}, {gevemu::kScratchBase, r3, 8}};
    count = 3;
    ASSERT_EQ(gentl.GCReadPortStacked(port, reads, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::memcmp(r1, w1, 4), 0);
    EXPECT_EQ(uint32_t(r2[0]) << 24 | uint32_t(r2[1]) << 16 | uint32_t(r2[2]) << 8 | r2[3], 320u * 240u);
    EXPECT_EQ(std::memcmp(r3, scratch, 8), 0);
    // Sizes that are not word multiples are refused.
    size = 3;
    EXPECT_EQ(gentl.GCReadPort(port, gevemu::kRegWidth, r1, &size), GC_ERR_INVALID_PARAMETER);
}

TEST_F(EmulatorBed, ReadOnlyDeviceNeverWritesTheCamera) {
    StartEmulator();
    DEV_HANDLE hDev = OpenOrFail(DEVICE_ACCESS_READONLY);
    PORT_HANDLE port = RemotePort(hDev);
    uint8_t bytes[4] = {0, 0, 1, 0};
    size_t size = 4;
    EXPECT_EQ(gentl.GCReadPort(port, gevemu::kRegWidth, bytes, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.GCWritePort(port, gevemu::kRegWidth, bytes, &size), GC_ERR_ACCESS_DENIED);
    EVENT_HANDLE hEvent = nullptr;
    EXPECT_EQ(gentl.GCRegisterEvent(hDev, EVENT_REMOTE_DEVICE, &hEvent), GC_ERR_ACCESS_DENIED);
    for (const gevemu::RequestRecord& r : emulator->Requests())
        EXPECT_TRUE(r.command != 0x0082 && r.command != 0x0086) << std::hex << r.firstAddress;
    // Still in contact with the camera.
    EXPECT_EQ(gentl.GCReadPort(port, gevemu::kRegWidth, bytes, &size), GC_ERR_SUCCESS);
}

TEST_F(EmulatorBed, LinkRegistersOfTheDeviceModule) {
    StartEmulator();
    DEV_HANDLE hDev = OpenOrFail();
    WriteModule(hDev, 0xA00, 1500);
    EXPECT_EQ(ReadModule(hDev, 0xA00), 1500u);
    uint32_t zero = 0;
    size_t size = 4;
    EXPECT_NE(gentl.GCWritePort(hDev, 0xA00, &zero, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadModule(hDev, 0xA00), 1500u);
    uint32_t many = 21;
    EXPECT_NE(gentl.GCWritePort(hDev, 0xA04, &many, &size), GC_ERR_SUCCESS);
    // The camera is still reached with the settings in force.
    uint8_t bytes[4];
    size = 4;
    EXPECT_EQ(gentl.GCReadPort(RemotePort(hDev), gevemu::kRegWidth, bytes, &size), GC_ERR_SUCCESS);
}

// --- device loss ---------------------------------------------------------------------

class DeviceLossBed : public EmulatorBed, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(DeviceLossBed, SilentCameraGivesTheDeviceLostRecordWhenNotified) {
    ScopedEnv env("GEV_HEARTBEAT_TIMEOUT", "600");
    StartEmulator();
    const uint32_t notification = GetParam();  // 0 Off, 1 On, 2 Once
    DEV_HANDLE hDev = OpenOrFail();
    EVENT_HANDLE hEvent = nullptr;
    ASSERT_EQ(gentl.GCRegisterEvent(hDev, EVENT_MODULE, &hEvent), GC_ERR_SUCCESS);
    EVENT_HANDLE again = nullptr;
    EXPECT_EQ(gentl.GCRegisterEvent(hDev, EVENT_MODULE, &again), GC_ERR_RESOURCE_IN_USE);
    WriteModule(hDev, kDevRegEventSelector, 0);
    WriteModule(hDev, kDevRegEventNotification, notification);
    emulator->SetSilent(true);

    uint8_t record[64];
    size_t size = sizeof(record);
    if (notification != 0) {
        ASSERT_EQ(gentl.EventGetData(hEvent, record, &size, 5000), GC_ERR_SUCCESS);
        ASSERT_EQ(size, 12u);
        const uint8_t magic[4] = {0x31, 0x9E, 0xF2, 0x84};
        EXPECT_EQ(std::memcmp(record, magic, 4), 0);
        INFO_DATATYPE type = 0;
        int32_t eventId = 0;
        size_t idSize = sizeof(eventId);
        ASSERT_EQ(gentl.EventGetDataInfo(hEvent, record, size, EVENT_DATA_ID, &type, &eventId, &idSize),
                  GC_ERR_SUCCESS);
        EXPECT_EQ(eventId, 1234);
        int32_t value = 0;
        size_t valueSize = sizeof(value);
        ASSERT_EQ(gentl.EventGetDataInfo(hEvent, record, size, EVENT_DATA_VALUE, &type, &value, &valueSize),
                  GC_ERR_SUCCESS);
        EXPECT_EQ(value, 1);
    } else {
        // Wait until the producer has noticed (the remote port fails), then nothing comes.
        const auto end = Clock::now() + 8s;
        uint8_t bytes[4];
        size_t four = 4;
        while (gentl.GCReadPort(RemotePort(hDev), gevemu::kRegWidth, bytes, &four) == GC_ERR_SUCCESS &&
               Clock::now() < end) {
            std::this_thread::sleep_for(50ms);
            four = 4;
        }
        EXPECT_EQ(gentl.EventGetData(hEvent, record, &size, 300), GC_ERR_TIMEOUT);
    }
    EXPECT_EQ(ReadModule(hDev, kDevRegEventNotification), notification == 1 ? 1u : 0u);
    EXPECT_EQ(gentl.GCUnregisterEvent(hDev, EVENT_MODULE), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DevClose(hDev), GC_ERR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Notification, DeviceLossBed, ::testing::Values(0u, 1u, 2u));

TEST_F(EmulatorBed, CloseWhileTheLossIsBeingReported) {
    ScopedEnv env("GEV_HEARTBEAT_TIMEOUT", "500");
    StartEmulator();
    // Close at different moments around the loss; none may hang or touch freed memory.
    for (int delayMs : {0, 150, 300, 450, 600, 750, 900, 1100}) {
        DEV_HANDLE hDev = OpenOrFail();
        EVENT_HANDLE hEvent = nullptr;
        ASSERT_EQ(gentl.GCRegisterEvent(hDev, EVENT_MODULE, &hEvent), GC_ERR_SUCCESS);
        WriteModule(hDev, kDevRegEventSelector, 0);
        WriteModule(hDev, kDevRegEventNotification, 1);
        std::thread waiter([&] {
            uint8_t record[16];
            size_t size = sizeof(record);
            const GC_ERROR rc = gentl.EventGetData(hEvent, record, &size, 3000);
            EXPECT_TRUE(rc == GC_ERR_SUCCESS || rc == GC_ERR_ABORT || rc == GC_ERR_TIMEOUT ||
                        rc == GC_ERR_INVALID_HANDLE || rc == GC_ERR_NOT_INITIALIZED)
                << rc;
        });
        emulator->SetSilent(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        EXPECT_EQ(gentl.DevClose(hDev), GC_ERR_SUCCESS);
        waiter.join();
        emulator->SetSilent(false);
        std::this_thread::sleep_for(600ms);  // the camera drops the stale privilege
    }
}

// --- remote-device events -------------------------------------------------------------

TEST_F(EmulatorBed, CameraEventsArriveOnTheRemoteDeviceEvent) {
    StartEmulator();
    DEV_HANDLE hDev = OpenOrFail();
    EVENT_HANDLE hEvent = nullptr;
    ASSERT_EQ(gentl.GCRegisterEvent(hDev, EVENT_REMOTE_DEVICE, &hEvent), GC_ERR_SUCCESS);
    sockaddr_in to{};
    ASSERT_TRUE(EventSender::Destination(*emulator, &to));
    EXPECT_EQ(ntohl(to.sin_addr.s_addr), ntohl(inet_addr(Env("NETBED_HOST_IP1").c_str())));
    EventSender camera;
    std::string error;
    ASSERT_TRUE(camera.Open(Env("NETBED_CAM0_IP"), Env("NETBED_CAM0_NETNS"), &error)) << error;

    const std::vector<uint8_t> event = EventSender::Event(11, 0x9001, 0x1122334455667788ull);
    std::vector<uint8_t> ack = camera.Send(event, to, 2000);
    ASSERT_EQ(ack.size(), 8u);
    EXPECT_EQ(ack[2] << 8 | ack[3], 0x00C1);
    EXPECT_EQ(ack[6] << 8 | ack[7], 11);
    std::vector<uint8_t> data(600);
    size_t size = data.size();
    ASSERT_EQ(gentl.EventGetData(hEvent, data.data(), &size, 3000), GC_ERR_SUCCESS);
    data.resize(size);
    EXPECT_EQ(data, event);
    INFO_DATATYPE type = 0;
    uint64_t numId = 0;
    size_t numIdSize = sizeof(numId);
    ASSERT_EQ(gentl.EventGetDataInfo(hEvent, data.data(), data.size(), EVENT_DATA_NUMID, &type, &numId, &numIdSize),
              GC_ERR_SUCCESS);
    EXPECT_EQ(numId, 0x9001u);
    char text[32] = {0};
    size_t textSize = sizeof(text);
    ASSERT_EQ(gentl.EventGetDataInfo(hEvent, data.data(), data.size(), EVENT_DATA_ID, &type, text, &textSize),
              GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "9001");

    const std::vector<uint8_t> payload{0xCA, 0xFE, 0xBA, 0xBE};
    const std::vector<uint8_t> withData = EventSender::EventData(12, 0x9002, payload);
    ack = camera.Send(withData, to, 2000);
    ASSERT_EQ(ack.size(), 8u);
    EXPECT_EQ(ack[2] << 8 | ack[3], 0x00C3);
    data.assign(600, 0);
    size = data.size();
    ASSERT_EQ(gentl.EventGetData(hEvent, data.data(), &size, 3000), GC_ERR_SUCCESS);
    data.resize(size);
    std::vector<uint8_t> value(64);
    size_t valueSize = value.size();
    ASSERT_EQ(
        gentl.EventGetDataInfo(hEvent, data.data(), data.size(), EVENT_DATA_VALUE, &type, value.data(), &valueSize),
        GC_ERR_SUCCESS);
    value.resize(valueSize);
    ASSERT_EQ(valueSize, 16u + payload.size());
    EXPECT_EQ(std::vector<uint8_t>(value.end() - 4, value.end()), payload);

    // A message from a host that is not the camera is neither answered nor delivered.
    EventSender stranger;
    ASSERT_TRUE(stranger.Open("0.0.0.0", "", &error)) << error;
    EXPECT_TRUE(stranger.Send(EventSender::Event(13, 0x9003, 0), to, 300).empty());
    size = 600;
    data.assign(600, 0);
    EXPECT_EQ(gentl.EventGetData(hEvent, data.data(), &size, 200), GC_ERR_TIMEOUT);

    // Malformed messages from the camera: a header that claims more than arrived is cut
    // to what arrived; a message too short to hold an event item is delivered, and its
    // decoding fails cleanly.
    std::vector<uint8_t> lying = EventSender::Event(14, 0x9004, 0);
    lying[4] = 0x02;
    ASSERT_EQ(camera.Send(lying, to, 2000).size(), 8u);
    data.assign(600, 0);
    size = data.size();
    ASSERT_EQ(gentl.EventGetData(hEvent, data.data(), &size, 3000), GC_ERR_SUCCESS);
    EXPECT_EQ(size, lying.size());
    const std::vector<uint8_t> runt{0x42, 0x01, 0x00, 0xC0, 0x00, 0x08, 0x00, 0x0F, 0, 0, 0x90, 0x05, 0, 0, 0, 0};
    ASSERT_EQ(camera.Send(runt, to, 2000).size(), 8u);
    size = data.size();
    ASSERT_EQ(gentl.EventGetData(hEvent, data.data(), &size, 3000), GC_ERR_SUCCESS);
    ASSERT_EQ(size, runt.size());
    numIdSize = sizeof(numId);
    EXPECT_NE(gentl.EventGetDataInfo(hEvent, data.data(), size, EVENT_DATA_NUMID, &type, &numId, &numIdSize),
              GC_ERR_SUCCESS);
    // A small buffer keeps the message for the next call.
    ASSERT_EQ(camera.Send(EventSender::Event(16, 0x9006, 0), to, 2000).size(), 8u);
    size = 8;
    EXPECT_EQ(gentl.EventGetData(hEvent, data.data(), &size, 3000), GC_ERR_BUFFER_TOO_SMALL);
    size = data.size();
    ASSERT_EQ(gentl.EventGetData(hEvent, data.data(), &size, 0), GC_ERR_SUCCESS);
    numIdSize = sizeof(numId);
    ASSERT_EQ(gentl.EventGetDataInfo(hEvent, data.data(), size, EVENT_DATA_NUMID, &type, &numId, &numIdSize),
              GC_ERR_SUCCESS);
    EXPECT_EQ(numId, 0x9006u);

    EXPECT_EQ(gentl.GCUnregisterEvent(hDev, EVENT_REMOTE_DEVICE), GC_ERR_SUCCESS);
    EXPECT_EQ(emulator->Register(0x0B00), 0u);
}

// --- events of the emulator process ------------------------------------------------------

TEST_F(BedConsumer, EventsOfTheEmulatorProcessArriveInOrder) {
    ASSERT_EQ(Env("NETBED_CAM0_KIND"), "emulator");
    const std::string id = FindDevice(Env("NETBED_CAM0_SERIAL"));
    ASSERT_FALSE(id.empty());
    DEV_HANDLE hDev = nullptr;
    ASSERT_EQ(OpenDevice(id, DEVICE_ACCESS_CONTROL, &hDev), GC_ERR_SUCCESS);
    EVENT_HANDLE hEvent = nullptr;
    ASSERT_EQ(gentl.GCRegisterEvent(hDev, EVENT_REMOTE_DEVICE, &hEvent), GC_ERR_SUCCESS);
    uint32_t lastCounter = 0;
    int events = 0;
    int withData = 0;
    for (int i = 0; i < 8; ++i) {
        std::vector<uint8_t> data(576);
        size_t size = data.size();
        ASSERT_EQ(gentl.EventGetData(hEvent, data.data(), &size, 3000), GC_ERR_SUCCESS) << i;
        INFO_DATATYPE type = 0;
        uint64_t numId = 0;
        size_t numIdSize = sizeof(numId);
        ASSERT_EQ(gentl.EventGetDataInfo(hEvent, data.data(), size, EVENT_DATA_NUMID, &type, &numId, &numIdSize),
                  GC_ERR_SUCCESS);
        std::vector<uint8_t> value(576);
        size_t valueSize = value.size();
        ASSERT_EQ(gentl.EventGetDataInfo(hEvent, data.data(), size, EVENT_DATA_VALUE, &type, value.data(), &valueSize),
                  GC_ERR_SUCCESS);
        if (numId == 0x9001) {
            ++events;
            EXPECT_EQ(valueSize, 16u);
        } else {
            ASSERT_EQ(numId, 0x9002u);
            ASSERT_EQ(valueSize, 20u);
            const uint32_t counter =
                uint32_t(value[16]) << 24 | uint32_t(value[17]) << 16 | uint32_t(value[18]) << 8 | value[19];
            EXPECT_GT(counter, lastCounter) << "in the order sent";
            lastCounter = counter;
            ++withData;
        }
    }
    EXPECT_GE(events, 3);
    EXPECT_GE(withData, 3);
    EXPECT_EQ(gentl.GCUnregisterEvent(hDev, EVENT_REMOTE_DEVICE), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DevClose(hDev), GC_ERR_SUCCESS);
}

// --- the independent simulator ---------------------------------------------------------

TEST_F(BedConsumer, IndependentSimulatorDescriptionReadsWhole) {
    ASSERT_EQ(Env("NETBED_CAM0_KIND"), "fake");
    const std::string id = FindDevice(Env("NETBED_CAM0_SERIAL"));
    ASSERT_FALSE(id.empty());
    DEV_HANDLE hDev = nullptr;
    ASSERT_EQ(OpenDevice(id, DEVICE_ACCESS_CONTROL, &hDev), GC_ERR_SUCCESS);
    PORT_HANDLE port = RemotePort(hDev);
    size_t size = 0;
    const std::string bytes = ReadDescription(port, nullptr, &size);
    ASSERT_GT(size, 1000u);
    EXPECT_NE(bytes.find("<RegisterDescription"), std::string::npos);
    EXPECT_NE(bytes.find("</RegisterDescription>"), std::string::npos);
    // Twice, and the simulator is still alive and answering afterwards.
    EXPECT_EQ(ReadDescription(port), bytes);
    const int pid = std::atoi(Env("NETBED_CAM0_PID").c_str());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kill(pid, 0), 0) << "the simulator died";
    uint8_t bytes4[4];
    size_t four = 4;
    EXPECT_EQ(gentl.GCReadPort(port, 0x0000, bytes4, &four), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DevClose(hDev), GC_ERR_SUCCESS);
}

// --- an unreachable camera -------------------------------------------------------------

// The threads of this process by name.
std::vector<std::string> Threads() {
    std::vector<std::string> names;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += n + " ";
    return text;
}

bool SetLink(const std::string& device, bool up) {
    const std::string command = "ip link set dev " + device + (up ? " up" : " down");
    return std::system(command.c_str()) == 0;
}

// The host's link to the camera goes down: every request fails to be sent, and the
// device is reported lost like a camera that does not answer. After GCCloseLib no
// thread of the producer is left.
TEST_F(BedConsumer, UnreachableCameraIsReportedLost) {
    std::thread([] {}).join();  // a sanitizer starts its own thread with the first one
    const std::vector<std::string> threadsBefore = Threads();
    ScopedEnv env("GEV_HEARTBEAT_TIMEOUT", "1500");
    const std::string id = FindDevice(Env("NETBED_CAM0_SERIAL"));
    ASSERT_FALSE(id.empty());
    DEV_HANDLE hDev = nullptr;
    ASSERT_EQ(OpenDevice(id, DEVICE_ACCESS_CONTROL, &hDev), GC_ERR_SUCCESS);
    EVENT_HANDLE hEvent = nullptr;
    ASSERT_EQ(gentl.GCRegisterEvent(hDev, EVENT_MODULE, &hEvent), GC_ERR_SUCCESS);
    WriteModule(hDev, kDevRegEventSelector, 0);
    WriteModule(hDev, kDevRegEventNotification, 1);
    const std::string link = Env("NETBED_HOST_IF1");
    ASSERT_TRUE(SetLink(link, false));
    uint8_t record[64];
    size_t size = sizeof(record);
    EXPECT_EQ(gentl.EventGetData(hEvent, record, &size, 10000), GC_ERR_SUCCESS) << "no device-lost record";
    uint8_t bytes[4];
    size_t four = 4;
    EXPECT_NE(gentl.GCReadPort(RemotePort(hDev), 0x0000, bytes, &four), GC_ERR_SUCCESS);
    EXPECT_TRUE(SetLink(link, true));
    EXPECT_EQ(gentl.DevClose(hDev), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
    hTL = nullptr;
    const std::vector<std::string> threadsAfter = Threads();
    EXPECT_LE(threadsAfter.size(), threadsBefore.size()) << Join(threadsAfter);
}

// --- several cameras: one that does not answer stalls no call for the others -------------

class TwoCameras : public BedConsumer {
protected:
    void SetUp() override {
        BedConsumer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(Env("NETBED_CAMERAS"), "2");
        idA = FindDevice(Env("NETBED_CAM0_SERIAL"));
        idB = FindDevice(Env("NETBED_CAM1_SERIAL"));
        ASSERT_FALSE(idA.empty());
        ASSERT_FALSE(idB.empty());
        ASSERT_EQ(OpenDevice(idA, DEVICE_ACCESS_CONTROL, &hDevA), GC_ERR_SUCCESS);
        ASSERT_EQ(OpenDevice(idB, DEVICE_ACCESS_CONTROL, &hDevB), GC_ERR_SUCCESS);
        pidA = std::atoi(Env("NETBED_CAM0_PID").c_str());
        ASSERT_GT(pidA, 0);
    }
    void TearDown() override {
        if (pidA > 0) kill(pidA, SIGCONT);
        BedConsumer::TearDown();
    }
    // Camera A stops answering; its commands wait a second for each of their three attempts.
    // The stop takes effect asynchronously: on a loaded machine a thread of the camera may
    // still answer a command sent right after kill(), so wait until every thread is stopped.
    void SilenceA() {
        WriteModule(hDevA, 0xA00, 1000);
        ASSERT_EQ(kill(pidA, SIGSTOP), 0);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!AllThreadsStopped(pidA)) {
            ASSERT_LT(Clock::now(), deadline) << "camera process " << pidA << " did not stop";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Every task of the process is in state T (stopped) or t (traced).
    static bool AllThreadsStopped(int pid) {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR* dir = opendir(tasks.c_str());
        if (!dir) return false;
        bool stopped = true;
        int count = 0;
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream stat(tasks + "/" + entry->d_name + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const size_t close = text.rfind(')');
            if (close == std::string::npos || close + 2 >= text.size()) continue;  // the task just ended
            ++count;
            const char state = text[close + 2];
            if (state != 'T' && state != 't') stopped = false;
        }
        closedir(dir);
        return stopped && count > 0;
    }
    // Calls for camera B while `slow` runs on another thread; returns the longest call (ms).
    template <class Slow>
    long LongestCallForB(Slow slow, long* slowMs) {
        std::atomic<bool> done{false};
        std::thread other([&] {
            const auto start = Clock::now();
            slow();
            *slowMs = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
            done = true;
        });
        std::this_thread::sleep_for(200ms);
        long longest = 0;
        PORT_HANDLE portB = RemotePort(hDevB);
        while (!done) {
            const auto start = Clock::now();
            INFO_DATATYPE type = 0;
            char text[256] = {0};
            size_t size = sizeof(text);
            EXPECT_EQ(gentl.DevGetInfo(hDevB, DEVICE_INFO_ID, &type, text, &size), GC_ERR_SUCCESS);
            int32_t access = 0;
            size = sizeof(access);
            EXPECT_EQ(gentl.IFGetDeviceInfo(hIF, idB.c_str(), DEVICE_INFO_ACCESS_STATUS, &type, &access, &size),
                      GC_ERR_SUCCESS);
            uint32_t count = 0;
            EXPECT_EQ(gentl.IFGetNumDevices(hIF, &count), GC_ERR_SUCCESS);
            uint8_t bytes[4];
            size_t four = 4;
            EXPECT_EQ(gentl.GCReadPort(portB, 0x0000, bytes, &four), GC_ERR_SUCCESS);
            longest = std::max(
                longest, long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
            std::this_thread::sleep_for(20ms);
        }
        other.join();
        return longest;
    }

    std::string idA, idB;
    DEV_HANDLE hDevA = nullptr;
    DEV_HANDLE hDevB = nullptr;
    int pidA = 0;
};

TEST_F(TwoCameras, ClosingASilentCameraStallsNoOther) {
    SilenceA();
    long slowMs = 0;
    const long longest = LongestCallForB([&] { EXPECT_EQ(gentl.DevClose(hDevA), GC_ERR_SUCCESS); }, &slowMs);
    EXPECT_GE(slowMs, 2500) << "the close did not wait for the silent camera";
    EXPECT_LT(longest, 1000);
}

TEST_F(TwoCameras, TimestampFrequencyOfASilentCameraStallsNoOther) {
    SilenceA();
    long slowMs = 0;
    const long longest = LongestCallForB(
        [&] {
            INFO_DATATYPE type = 0;
            uint64_t frequency = 0;
            size_t size = sizeof(frequency);
            EXPECT_NE(gentl.DevGetInfo(hDevA, DEVICE_INFO_TIMESTAMP_FREQUENCY, &type, &frequency, &size),
                      GC_ERR_SUCCESS);
        },
        &slowMs);
    EXPECT_GE(slowMs, 2500) << "the query did not wait for the silent camera";
    EXPECT_LT(longest, 1000);
}

TEST_F(TwoCameras, DiscoveryStallsNoOpenCamera) {
    long slowMs = 0;
    const long longest =
        LongestCallForB([&] { EXPECT_EQ(gentl.IFUpdateDeviceList(hIF, nullptr, 3000), GC_ERR_SUCCESS); }, &slowMs);
    EXPECT_GE(slowMs, 2500) << "the discovery did not wait";
    EXPECT_LT(longest, 1000);
    uint32_t count = 0;
    EXPECT_EQ(gentl.IFGetNumDevices(hIF, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 2u);
}

// --- Debian's simulator streams as long as the heartbeat keeps it -----------------------

// The simulator renews its heartbeat only on reads of the privilege register: 400 frames
// at 25 frames/s (16 s, far past its 3 s heartbeat timeout), each complete and carrying
// its test pattern pixel(x, y) = (x + y + frame id) mod 255 at gain 0.
TEST_F(BedConsumer, IndependentSimulatorStreamsPastItsHeartbeatTimeout) {
    ASSERT_EQ(Env("NETBED_CAM0_KIND"), "fake");
    const std::string id = FindDevice(Env("NETBED_CAM0_SERIAL"));
    ASSERT_FALSE(id.empty());
    DEV_HANDLE hDev = nullptr;
    ASSERT_EQ(OpenDevice(id, DEVICE_ACCESS_CONTROL, &hDev), GC_ERR_SUCCESS);
    PORT_HANDLE port = RemotePort(hDev);
    gentl.WriteBigEndian32(port, 0x110, 0);      // gain
    gentl.WriteBigEndian32(port, 0x138, 40000);  // frame period, us
    const size_t width = gentl.ReadBigEndian32(port, 0x100);
    const size_t height = gentl.ReadBigEndian32(port, 0x104);
    ASSERT_GT(width * height, 0u);

    char streamId[64] = {0};
    size_t size = sizeof(streamId);
    ASSERT_EQ(gentl.DevGetDataStreamID(hDev, 0, streamId, &size), GC_ERR_SUCCESS);
    DS_HANDLE hDS = nullptr;
    ASSERT_EQ(gentl.DevOpenDataStream(hDev, streamId, &hDS), GC_ERR_SUCCESS);
    for (int i = 0; i < 8; ++i) {
        BUFFER_HANDLE h = nullptr;
        ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(hDS, width * height, nullptr, &h), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    }
    EVENT_HANDLE hEvent = nullptr;
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    gentl.WriteBigEndian32(port, 0x124, 1);

    const int frames = 400;
    int complete = 0;
    int exact = 0;
    uint64_t lastId = 0;
    for (int n = 0; n < frames; ++n) {
        S_EVENT_NEW_BUFFER data = {};
        size = sizeof(data);
        const GC_ERROR rc = gentl.EventGetData(hEvent, &data, &size, 3000);
        ASSERT_EQ(rc, GC_ERR_SUCCESS) << "the stream stopped after " << n << " frames";
        INFO_DATATYPE type = 0;
        bool8_t incomplete = 1;
        size = sizeof(incomplete);
        EXPECT_EQ(gentl.DSGetBufferInfo(hDS, data.BufferHandle, BUFFER_INFO_IS_INCOMPLETE, &type, &incomplete, &size),
                  GC_ERR_SUCCESS);
        size_t filled = 0;
        size = sizeof(filled);
        EXPECT_EQ(gentl.DSGetBufferInfo(hDS, data.BufferHandle, BUFFER_INFO_SIZE_FILLED, &type, &filled, &size),
                  GC_ERR_SUCCESS);
        uint64_t frameId = 0;
        size = sizeof(frameId);
        EXPECT_EQ(gentl.DSGetBufferInfo(hDS, data.BufferHandle, BUFFER_INFO_FRAMEID, &type, &frameId, &size),
                  GC_ERR_SUCCESS);
        void* base = nullptr;
        size = sizeof(base);
        EXPECT_EQ(gentl.DSGetBufferInfo(hDS, data.BufferHandle, BUFFER_INFO_BASE, &type, &base, &size), GC_ERR_SUCCESS);
        if (!incomplete && filled == width * height) {
            ++complete;
            const uint8_t* pixels = static_cast<const uint8_t*>(base);
            bool same = true;
            for (size_t y = 0; y < height && same; ++y)
                for (size_t x = 0; x < width && same; ++x)
                    same = pixels[y * width + x] == uint8_t((x + y + frameId) % 255);
            exact += same ? 1 : 0;
            EXPECT_TRUE(same) << "frame " << frameId;
        }
        if (n > 0) {
            // 16-bit block ids: 0 is never used, 65535 is followed by 1.
            EXPECT_EQ(frameId, lastId == 0xFFFF ? 1u : lastId + 1) << "a frame was lost";
        }
        lastId = frameId;
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, data.BufferHandle), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(complete, frames);
    EXPECT_EQ(exact, frames);
    gentl.WriteBigEndian32(port, 0x124, 0);
    EXPECT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DevClose(hDev), GC_ERR_SUCCESS);
}

}  // namespace

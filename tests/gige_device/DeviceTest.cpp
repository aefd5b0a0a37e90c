// The GigE device module and its remote device port, opened directly on a loopback
// emulator: privilege, open failures, heartbeat setting, link registers, description
// location and reads, register access, device loss.
#include "DeviceFixture.h"

#include <GenTLProducerBase/NodemapDeliveredEvent.h>

#include <chrono>
#include <thread>

namespace {
using namespace gigetest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kRegCcp = 0x0A00;
constexpr uint32_t kRegHeartbeat = 0x0938;

// --- privilege ---------------------------------------------------------------

struct AccessCase {
    DEVICE_ACCESS_FLAGS flags;
    uint32_t ccp;  // the camera's CCP register while open
};

class AccessFlags : public DeviceTest, public testing::WithParamInterface<AccessCase> {};

TEST_P(AccessFlags, TakesTheMatchingPrivilegeAndGivesItBack) {
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open(GetParam().flags);
    ASSERT_TRUE(device);
    EXPECT_EQ(emulator->Register(kRegCcp), GetParam().ccp);
    EXPECT_EQ(CountRequests(0x0082, kRegCcp), GetParam().ccp ? 1u : 0u);
    device->Destroy();
    EXPECT_EQ(emulator->Register(kRegCcp), 0u);
}

INSTANTIATE_TEST_SUITE_P(Device, AccessFlags,
                         testing::Values(AccessCase{DEVICE_ACCESS_EXCLUSIVE, 3}, AccessCase{DEVICE_ACCESS_CONTROL, 2},
                                         AccessCase{DEVICE_ACCESS_READONLY, 0}));

TEST_F(DeviceTest, NoAccessAndUnknownFlagsAreRefusedWithoutTraffic) {
    StartEmulator();
    for (DEVICE_ACCESS_FLAGS flags :
         {DEVICE_ACCESS_FLAGS(DEVICE_ACCESS_NONE), DEVICE_ACCESS_FLAGS(0), DEVICE_ACCESS_FLAGS(77)}) {
        boost::shared_ptr<TestDevice> device = NewDevice(flags);
        EXPECT_EQ(device->Initialize(), GC_ERR_ACCESS_DENIED) << flags;
    }
    EXPECT_TRUE(emulator->Requests().empty());
}

TEST_F(DeviceTest, DeviceHeldByAnotherApplication) {
    StartEmulator();
    boost::shared_ptr<TestDevice> holder = Open(DEVICE_ACCESS_EXCLUSIVE);
    ASSERT_TRUE(holder);
    for (DEVICE_ACCESS_FLAGS flags :
         {DEVICE_ACCESS_FLAGS(DEVICE_ACCESS_EXCLUSIVE), DEVICE_ACCESS_FLAGS(DEVICE_ACCESS_CONTROL),
          DEVICE_ACCESS_FLAGS(DEVICE_ACCESS_READONLY)}) {
        boost::shared_ptr<TestDevice> other = NewDevice(flags);
        EXPECT_EQ(other->Initialize(), GC_ERR_RESOURCE_IN_USE) << flags;
    }
    EXPECT_EQ(emulator->Register(kRegCcp), 3u);
}

TEST_F(DeviceTest, SilentCameraIsNotAvailable) {
    StartEmulator();
    emulator->SetSilent(true);
    boost::shared_ptr<TestDevice> device = NewDevice(DEVICE_ACCESS_CONTROL);
    EXPECT_EQ(device->Initialize(), GC_ERR_NOT_AVAILABLE);
    PORT_HANDLE port = nullptr;
    EXPECT_NE(device->DevGetPort(&port), GC_ERR_SUCCESS);
}

TEST_F(DeviceTest, DevGetPortBeforeInitialize) {
    StartEmulator();
    PORT_HANDLE port = nullptr;
    EXPECT_EQ(NewDevice(DEVICE_ACCESS_CONTROL)->DevGetPort(&port), GC_ERR_NOT_INITIALIZED);
}

// --- heartbeat timeout from the environment -----------------------------------

struct HeartbeatCase {
    const char* value;  // null: unset
    uint32_t expected;  // 0: the open fails
};

class HeartbeatEnvironment : public DeviceTest, public testing::WithParamInterface<HeartbeatCase> {};

TEST_P(HeartbeatEnvironment, SetsTheChannelTimeout) {
    StartEmulator();
    emulator->SetRegister(kRegHeartbeat, 1234);  // so that a written 3000 shows
    ScopedEnv env("GEV_HEARTBEAT_TIMEOUT", GetParam().value);
    if (GetParam().expected == 0) {
        EXPECT_EQ(NewDevice(DEVICE_ACCESS_CONTROL)->Initialize(), GC_ERR_NOT_AVAILABLE);
        return;
    }
    boost::shared_ptr<TestDevice> device = Open(DEVICE_ACCESS_CONTROL);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->Channel()->GetHeartbeatTimeout(), GetParam().expected);
    EXPECT_EQ(emulator->Register(kRegHeartbeat), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Device, HeartbeatEnvironment,
                         testing::Values(HeartbeatCase{nullptr, 3000}, HeartbeatCase{"10000", 10000},
                                         HeartbeatCase{"500", 500}, HeartbeatCase{"0", 3000},
                                         HeartbeatCase{"-20", 3000}, HeartbeatCase{"abc", 3000},
                                         HeartbeatCase{"12x", 3000}, HeartbeatCase{"", 3000},
                                         HeartbeatCase{"99999999999", 3000}, HeartbeatCase{"499", 0},
                                         HeartbeatCase{"1", 0}));

// --- link registers of the device module --------------------------------------

TEST_F(DeviceTest, LinkCommandTimeoutAndRetryCount) {
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    WriteModuleReg(*device, CDeviceGEV::DEVICE_REG_DEVICE_LINKCOMMANDTIMEOUT, 1500);
    EXPECT_EQ(ReadModuleReg(*device, CDeviceGEV::DEVICE_REG_DEVICE_LINKCOMMANDTIMEOUT), 1500u);
    for (uint32_t id : {0u, 1u, 2u, 3u}) {
        uint32_t value = 0;
        size_t length = 0;
        ASSERT_EQ(device->Channel()->GetProperty(id, &value, 4, &length), 0u);
        EXPECT_EQ(value, 1500u) << id;
    }
    WriteModuleReg(*device, CDeviceGEV::DEVICE_REG_DEVICE_LINKCOMMANDRETRYCOUNT, 20);
    EXPECT_EQ(ReadModuleReg(*device, CDeviceGEV::DEVICE_REG_DEVICE_LINKCOMMANDRETRYCOUNT), 20u);
}

struct RangeCase {
    uint64_t address;
    uint32_t value;
};

class LinkRegisterRange : public DeviceTest, public testing::WithParamInterface<RangeCase> {};

TEST_P(LinkRegisterRange, ValuesOutsideTheRangeAreRefusedAndChangeNothing) {
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    const uint32_t before = ReadModuleReg(*device, GetParam().address);
    uint32_t value = GetParam().value;
    size_t size = 4;
    EXPECT_THROW(device->WritePort(GetParam().address, &value, &size), std::runtime_error);
    EXPECT_EQ(ReadModuleReg(*device, GetParam().address), before);
    // The channel still works with its old settings.
    uint8_t bytes[4];
    size = 4;
    EXPECT_EQ(device->Port()->ReadPort(gevemu::kRegWidth, bytes, &size), GC_ERR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Device, LinkRegisterRange,
                         testing::Values(RangeCase{CDeviceGEV::DEVICE_REG_DEVICE_LINKCOMMANDTIMEOUT, 0},
                                         RangeCase{CDeviceGEV::DEVICE_REG_DEVICE_LINKCOMMANDTIMEOUT, 4},
                                         RangeCase{CDeviceGEV::DEVICE_REG_DEVICE_LINKCOMMANDTIMEOUT, 3600001},
                                         RangeCase{CDeviceGEV::DEVICE_REG_DEVICE_LINKCOMMANDRETRYCOUNT, 21},
                                         RangeCase{CDeviceGEV::DEVICE_REG_DEVICE_LINKCOMMANDRETRYCOUNT, 0xFFFFFFFFu}));

TEST_F(DeviceTest, AddressRegistersShowTheRecord) {
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    EXPECT_EQ(ReadModuleReg(*device, CDeviceGEV::DEVICE_REG_GEV_DEVICE_IPADDRESS), 0x7F000001u);
    EXPECT_EQ(ReadModuleReg(*device, CDeviceGEV::DEVICE_REG_GEV_DEVICE_SUBNETMASK), 0xFF000000u);
    uint64_t mac = 0;
    size_t size = 8;
    ASSERT_EQ(device->ReadPort(CDeviceGEV::DEVICE_REG_GEV_DEVICE_MACADDRESS, &mac, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(mac, 0x024b56000001ull);
}

// --- the description location ---------------------------------------------------

struct UrlCase {
    const char* url;
    bool valid;
    const char* extension;
    uint64_t address;
    uint64_t length;
};

class FirstUrlParse : public testing::TestWithParam<UrlCase> {};

TEST_P(FirstUrlParse, Table) {
    CCameraDevicePortGEV::FirstUrl location;
    ASSERT_EQ(CCameraDevicePortGEV::ParseFirstUrl(GetParam().url, &location), GetParam().valid) << GetParam().url;
    if (!GetParam().valid) return;
    EXPECT_EQ(location.extension, GetParam().extension);
    EXPECT_EQ(location.address, GetParam().address);
    EXPECT_EQ(location.length, GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(
    Port, FirstUrlParse,
    testing::Values(UrlCase{"Local:camera.xml;100000;2345", true, ".xml", 0x100000, 0x2345},
                    UrlCase{"LOCAL:Device.zip;C0000;1235", true, ".zip", 0xC0000, 0x1235},
                    UrlCase{"local:///My.Camera.v2.xml;0x8000;0x10", true, ".xml", 0x8000, 0x10},
                    UrlCase{"Local:cam.zip;c0000;1235?SchemaVersion=1.1.0", true, ".zip", 0xC0000, 0x1235},
                    UrlCase{"Local:cam.xml;10;20?SchemaVersion=1.0.0&x=y.z", true, ".xml", 0x10, 0x20},
                    UrlCase{"http://example.com/cam.xml", false, "", 0, 0},
                    UrlCase{"file:///tmp/cam.xml", false, "", 0, 0},
                    UrlCase{"Localhost:cam.xml;10;20", false, "", 0, 0},
                    UrlCase{"Local cam.xml;10;20", false, "", 0, 0}, UrlCase{"Local:cam;10;20", false, "", 0, 0},
                    UrlCase{"Local:cam.xml", false, "", 0, 0}, UrlCase{"Local:cam.xml;10", false, "", 0, 0},
                    UrlCase{"Local:cam.xml;10;", false, "", 0, 0}, UrlCase{"Local:cam.xml;1g;20", false, "", 0, 0},
                    UrlCase{"Local:cam.xml;10;20;30", false, "", 0, 0}, UrlCase{"Local:cam.xml;10;0", false, "", 0, 0},
                    UrlCase{"Local:cam.xml;FFFFFFF0;20", false, "", 0, 0},
                    UrlCase{"Local:cam.xml;100000000;20", false, "", 0, 0}, UrlCase{"", false, "", 0, 0}));

std::string PortUrl(IPort& port) {
    size_t size = 0;
    EXPECT_EQ(port.GetPortURL(nullptr, &size), GC_ERR_SUCCESS);
    std::vector<char> text(size + 1, '\0');
    EXPECT_EQ(port.GetPortURL(text.data(), &size), GC_ERR_SUCCESS);
    return text.data();
}

TEST_F(DeviceTest, PublishesTheCameraDescriptionFromTheFirstUrl) {
    StartEmulator();
    SetFirstUrl("LOCAL:camera.zip;C0000;1235");
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    EXPECT_EQ(PortUrl(*device->Port()), "local:///DeviceGEV.zip;c0000;1238?SchemaVersion=1.0.0");
}

TEST_F(DeviceTest, FirstUrlWithSchemaVersionTailOpens) {
    StartEmulator();
    SetFirstUrl("Local:camera.xml;100000;2001?SchemaVersion=1.1.0");
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    EXPECT_EQ(PortUrl(*device->Port()), "local:///DeviceGEV.xml;100000;2004?SchemaVersion=1.0.0");
}

TEST_F(DeviceTest, FirstUrlOfAnotherSchemeFailsTheOpen) {
    StartEmulator();
    for (const char* url : {"http://example.com/camera.xml", "file:///tmp/camera.xml", "Local:camera;10;20"}) {
        SetFirstUrl(url);
        EXPECT_EQ(NewDevice(DEVICE_ACCESS_CONTROL)->Initialize(), GC_ERR_IO) << url;
        devices.clear();
        EXPECT_EQ(emulator->Register(kRegCcp), 0u) << "the released device keeps no privilege";
    }
}

// --- reading the description and registers ------------------------------------

TEST_F(DeviceTest, WholeDescriptionReadsBackNeverPastItsEnd) {
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    ASSERT_EQ(xml.size() % 4, 1u);
    const size_t rounded = (xml.size() + 3) & ~size_t(3);
    std::vector<uint8_t> bytes(rounded, 0xEE);
    size_t size = rounded;
    ASSERT_EQ(device->Port()->ReadPort(gevemu::kXmlBase, bytes.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, rounded);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + xml.size()), xml);
    for (size_t i = xml.size(); i < rounded; ++i) EXPECT_EQ(bytes[i], 0) << i;
    // Every memory read starts inside the file.
    for (const gevemu::RequestRecord& r : emulator->Requests())
        if (r.command == 0x0084 && r.firstAddress >= gevemu::kXmlBase) {
            EXPECT_LT(r.firstAddress, gevemu::kXmlBase + xml.size());
        }
    // Only the padding is ours: a read that runs past the rounded size asks the camera
    // for the rest (from the rounded size on), and the camera knows no such address.
    const size_t before = emulator->Requests().size();
    uint8_t tail[4] = {1, 1, 1, 1};
    size = 4;
    EXPECT_EQ(device->Port()->ReadPort(gevemu::kXmlBase + xml.size() + 1, tail, &size), GC_ERR_IO);
    const std::vector<gevemu::RequestRecord> requests = emulator->Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().command, 0x0084);
    EXPECT_EQ(requests.back().firstAddress, gevemu::kXmlBase + rounded);
}

TEST_F(DeviceTest, LegacyAndStandardReadsGiveTheSameBytes) {
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    emulator->SetRegister(gevemu::kScratchBase, 0x11223344);
    const std::vector<uint8_t> wire{0x11, 0x22, 0x33, 0x44};
    std::vector<uint8_t> legacy(4), standard(4);
    size_t size = 4;
    const size_t regReadsBefore = CountRequests(0x0080, gevemu::kScratchBase);
    ASSERT_EQ(device->Port()->ReadPort(gevemu::kScratchBase, legacy.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(CountRequests(0x0080, gevemu::kScratchBase), regReadsBefore + 1);
    EXPECT_EQ(legacy, wire);

    WriteModuleReg(*device, CDeviceGEV::DEVICE_REG_DEVICE_ENDIANESS, CDeviceGEV::DeviceEndianessMechanism_Standard);
    const size_t memReadsBefore = CountRequests(0x0084, gevemu::kScratchBase);
    ASSERT_EQ(device->Port()->ReadPort(gevemu::kScratchBase, standard.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(CountRequests(0x0084, gevemu::kScratchBase), memReadsBefore + 1);
    EXPECT_EQ(standard, wire);

    // Any other value leaves the mechanism alone.
    WriteModuleReg(*device, CDeviceGEV::DEVICE_REG_DEVICE_ENDIANESS, 7);
    ASSERT_EQ(device->Port()->ReadPort(gevemu::kScratchBase, standard.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(CountRequests(0x0084, gevemu::kScratchBase), memReadsBefore + 2);
    WriteModuleReg(*device, CDeviceGEV::DEVICE_REG_DEVICE_ENDIANESS, CDeviceGEV::DeviceEndianessMechanism_Legacy);
    ASSERT_EQ(device->Port()->ReadPort(gevemu::kScratchBase, legacy.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(CountRequests(0x0080, gevemu::kScratchBase), regReadsBefore + 2);
}

TEST_F(DeviceTest, EndianessRegisterIsLegacyAfterOpen) {
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    EXPECT_EQ(ReadModuleReg(*device, CDeviceGEV::DEVICE_REG_DEVICE_ENDIANESS), 0u);
}

TEST_F(DeviceTest, WritesReachTheCameraInBothMechanisms) {
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    const uint8_t width[4] = {0x00, 0x00, 0x01, 0x40};  // 320
    size_t size = 4;
    ASSERT_EQ(device->Port()->WritePort(gevemu::kRegWidth, width, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(emulator->Register(gevemu::kRegWidth), 320u);
    WriteModuleReg(*device, CDeviceGEV::DEVICE_REG_DEVICE_ENDIANESS, 1);
    const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    size = 8;
    ASSERT_EQ(device->Port()->WritePort(gevemu::kScratchBase + 8, block, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(emulator->Register(gevemu::kScratchBase + 8), 0x01020304u);
    EXPECT_EQ(emulator->Register(gevemu::kScratchBase + 12), 0x05060708u);
}

TEST_F(DeviceTest, SizesThatAreNotWordMultiplesAreRefused) {
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    uint8_t bytes[8] = {};
    for (size_t bad : {1u, 3u, 6u}) {
        size_t size = bad;
        EXPECT_EQ(device->Port()->ReadPort(gevemu::kScratchBase, bytes, &size), GC_ERR_INVALID_PARAMETER);
        size = bad;
        EXPECT_EQ(device->Port()->WritePort(gevemu::kScratchBase, bytes, &size), GC_ERR_INVALID_PARAMETER);
    }
    EXPECT_EQ(device->Port()->ReadPort(gevemu::kScratchBase, bytes, nullptr), GC_ERR_INVALID_PARAMETER);
}

TEST_F(DeviceTest, PseudoAddressIsAnsweredWithoutTraffic) {
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    const size_t before = emulator->Requests().size();
    uint8_t byte = 0xFF;
    size_t size = 1;
    EXPECT_EQ(device->Port()->ReadPort(CCameraDevicePortGEV::cBadModeAddress, &byte, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(byte, 0);
    uint8_t two[2];
    size = 2;
    EXPECT_EQ(device->Port()->ReadPort(CCameraDevicePortGEV::cBadModeAddress, two, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(emulator->Requests().size(), before);
}

TEST_F(DeviceTest, ReadOnlyDeviceReadsButNeverWrites) {
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open(DEVICE_ACCESS_READONLY);
    ASSERT_TRUE(device);
    uint8_t bytes[4] = {};
    size_t size = 4;
    EXPECT_EQ(device->Port()->ReadPort(gevemu::kRegWidth, bytes, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(device->Port()->WritePort(gevemu::kRegWidth, bytes, &size), GC_ERR_ACCESS_DENIED);
    EVENT_HANDLE event = nullptr;
    EXPECT_EQ(device->Register(EVENT_REMOTE_DEVICE, &event), GC_ERR_ACCESS_DENIED);
    EXPECT_EQ(CountRequests(0x0082) + CountRequests(0x0086), 0u);
    EXPECT_FALSE(device->Channel()->IsDisconnected());
}

TEST_F(DeviceTest, PortWithoutAccessNeitherReadsNorWrites) {
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    CCameraDevicePortGEV port(device->Channel(), Record(), DEVICE_ACCESS_STATUS_NOACCESS);
    ASSERT_EQ(port.Initialize(), GC_ERR_SUCCESS);
    const size_t before = emulator->Requests().size();
    uint8_t bytes[4] = {};
    size_t size = 4;
    EXPECT_EQ(port.ReadPort(gevemu::kRegWidth, bytes, &size), GC_ERR_ACCESS_DENIED);
    EXPECT_EQ(port.WritePort(gevemu::kRegWidth, bytes, &size), GC_ERR_ACCESS_DENIED);
    EXPECT_EQ(emulator->Requests().size(), before);
}

TEST_F(DeviceTest, PortWithoutChannelHasNoUrlAndNoAccess) {
    StartEmulator();
    CCameraDevicePortGEV port(nullptr, Record(), DEVICE_ACCESS_STATUS_READWRITE);
    uint8_t bytes[4] = {};
    size_t size = 4;
    EXPECT_EQ(port.ReadPort(0, bytes, &size), GC_ERR_NOT_INITIALIZED);
    ASSERT_EQ(port.Initialize(), GC_ERR_SUCCESS);
    uint32_t urls = 99;
    EXPECT_EQ(port.GetNumPortURLs(&urls), GC_ERR_SUCCESS);
    EXPECT_EQ(urls, 0u);
    EXPECT_EQ(port.ReadPort(0, bytes, &size), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(port.WritePort(0, bytes, &size), GC_ERR_NOT_INITIALIZED);
    INFO_DATATYPE type = 0;
    char vendor[64] = {};
    size_t vendorSize = sizeof vendor;
    ASSERT_EQ(port.GetPortInfo(PORT_INFO_VENDOR, &type, vendor, &vendorSize), GC_ERR_SUCCESS);
    EXPECT_STREQ(vendor, "Kivra");
    port.Destroy();
    EXPECT_EQ(port.GetNumPortURLs(&urls), GC_ERR_NOT_INITIALIZED);
}

// --- heartbeat register writes ------------------------------------------------

struct HeartbeatWriteCase {
    bool standard;     // mechanism
    size_t size;       // 4 or 8 bytes starting at 0x938 or 0x934
    uint32_t timeout;  // written to 0x938
    bool accepted;
};

class HeartbeatWrite : public DeviceTest, public testing::WithParamInterface<HeartbeatWriteCase> {};

TEST_P(HeartbeatWrite, EveryWriteCoveringTheRegisterReachesTheChannel) {
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    if (GetParam().standard) WriteModuleReg(*device, CDeviceGEV::DEVICE_REG_DEVICE_ENDIANESS, 1);
    const uint32_t t = GetParam().timeout;
    std::vector<uint8_t> bytes;
    uint64_t address = kRegHeartbeat;
    if (GetParam().size == 8) {
        // Heartbeat and the timestamp tick register after it (read-only at the camera).
        bytes = {uint8_t(t >> 24), uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t), 0, 0, 0, 0};
    } else
        bytes = {uint8_t(t >> 24), uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t)};
    const size_t writesBefore = CountRequests(0x0082, kRegHeartbeat) + CountRequests(0x0086, kRegHeartbeat);
    size_t size = bytes.size();
    const GC_ERROR rc = device->Port()->WritePort(address, bytes.data(), &size);
    if (!GetParam().accepted) {
        EXPECT_EQ(rc, GC_ERR_IO);
        EXPECT_EQ(CountRequests(0x0086, kRegHeartbeat), 0u) << "the write itself must not go out";
        EXPECT_EQ(device->Channel()->GetHeartbeatTimeout(), 3000u);
        return;
    }
    EXPECT_EQ(device->Channel()->GetHeartbeatTimeout(), t);
    EXPECT_GT(CountRequests(0x0082, kRegHeartbeat) + CountRequests(0x0086, kRegHeartbeat), writesBefore);
    if (GetParam().size == 4) {
        EXPECT_EQ(rc, GC_ERR_SUCCESS);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Port, HeartbeatWrite,
    testing::Values(HeartbeatWriteCase{false, 4, 3000, true}, HeartbeatWriteCase{false, 4, 100, false},
                    HeartbeatWriteCase{true, 4, 4500, true}, HeartbeatWriteCase{true, 4, 100, false},
                    HeartbeatWriteCase{false, 8, 5000, true}, HeartbeatWriteCase{true, 8, 499, false}));

// --- device loss -----------------------------------------------------------------

EventPtrT RegisterModuleEvent(CDeviceGEV& device) {
    EVENT_HANDLE h = nullptr;
    EXPECT_EQ(device.Register(EVENT_MODULE, &h), GC_ERR_SUCCESS);
    return HandleMapper::LookUpEvent(h);
}

void SetDeviceLostNotification(CDeviceGEV& device, uint32_t value) {
    uint32_t selector = 0;
    size_t size = 4;
    ASSERT_EQ(device.WritePort(CDefaultDevice::DEVICE_REG_EVENT_SELECTOR, &selector, &size), GC_ERR_SUCCESS);
    ASSERT_EQ(device.WritePort(CDefaultDevice::DEVICE_REG_EVENT_NOTIFICATION_SELECTOR, &value, &size), GC_ERR_SUCCESS);
}

uint32_t DeviceLostNotification(CDeviceGEV& device) {
    uint32_t value = 99;
    size_t size = 4;
    EXPECT_EQ(device.ReadPort(CDefaultDevice::DEVICE_REG_EVENT_NOTIFICATION_SELECTOR, &value, &size), GC_ERR_SUCCESS);
    return value;
}

bool WaitForLoss(TestDevice& device, int timeoutMs = 8000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        if (device.removalsDone.load() > 0) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

struct LossCase {
    uint32_t notification;
    bool delivered;
    uint32_t settingAfter;
};

class DeviceLoss : public DeviceTest, public testing::WithParamInterface<LossCase> {};

TEST_P(DeviceLoss, SilentCameraIsReportedPerNotificationSetting) {
    ScopedEnv env("GEV_HEARTBEAT_TIMEOUT", "600");
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    EventPtrT event = RegisterModuleEvent(*device);
    ASSERT_TRUE(event);
    SetDeviceLostNotification(*device, GetParam().notification);
    emulator->SetSilent(true);
    ASSERT_TRUE(WaitForLoss(*device));
    std::vector<uint8_t> record(64, 0xCC);
    size_t size = record.size();
    const GC_ERROR rc = event->GetData(record.data(), &size, GetParam().delivered ? 3000 : 100);
    if (!GetParam().delivered)
        EXPECT_EQ(rc, GC_ERR_TIMEOUT);
    else {
        ASSERT_EQ(rc, GC_ERR_SUCCESS);
        ASSERT_EQ(size, 12u);
        CNodemapDeliveredEvent::SNodemapDeliveredEventData header;
        std::memcpy(&header, record.data(), sizeof header);
        EXPECT_EQ(uint32_t(header.HeaderMagic), 0x84F29E31u);
        EXPECT_EQ(header.EventID, 1234);
        int32_t payload = 0;
        std::memcpy(&payload, record.data() + 8, 4);
        EXPECT_EQ(payload, 1);
    }
    EXPECT_EQ(DeviceLostNotification(*device), GetParam().settingAfter);
    // The device stays open; the remote port now fails at once.
    uint8_t bytes[4];
    size = 4;
    EXPECT_EQ(device->Port()->ReadPort(gevemu::kRegWidth, bytes, &size), GC_ERR_IO);
    EXPECT_EQ(device->Unregister(EVENT_MODULE), GC_ERR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Device, DeviceLoss,
                         testing::Values(LossCase{CDefaultDevice::EventNotificationValues_On, true, 1},
                                         LossCase{CDefaultDevice::EventNotificationValues_Once, true, 0},
                                         LossCase{CDefaultDevice::EventNotificationValues_Off, false, 0}));

TEST_F(DeviceTest, LossOfAMonitoredCameraIsReportedToo) {
    // Without privilege the heartbeat only reads; a camera that stops answering is lost all the same.
    ScopedEnv env("GEV_HEARTBEAT_TIMEOUT", "600");
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open(DEVICE_ACCESS_READONLY);
    ASSERT_TRUE(device);
    EventPtrT event = RegisterModuleEvent(*device);
    ASSERT_TRUE(event);
    SetDeviceLostNotification(*device, CDefaultDevice::EventNotificationValues_On);
    emulator->SetSilent(true);
    std::vector<uint8_t> record(12);
    size_t size = record.size();
    ASSERT_EQ(event->GetData(record.data(), &size, 5000), GC_ERR_SUCCESS);
    int32_t id = 0;
    std::memcpy(&id, record.data() + 4, 4);
    EXPECT_EQ(id, 1234);
}

TEST_F(DeviceTest, ModuleEventRegistration) {
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    EVENT_HANDLE h = nullptr;
    EXPECT_EQ(device->Unregister(EVENT_MODULE), GC_ERR_INVALID_PARAMETER);
    ASSERT_EQ(device->Register(EVENT_MODULE, &h), GC_ERR_SUCCESS);
    EXPECT_EQ(device->Register(EVENT_MODULE, &h), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(device->Unregister(EVENT_MODULE), GC_ERR_SUCCESS);
    EXPECT_FALSE(HandleMapper::LookUpEvent(h));
    EXPECT_EQ(device->Register(EVENT_MODULE, &h), GC_ERR_SUCCESS);
    EXPECT_EQ(device->Register(EVENT_NEW_BUFFER, &h), GC_ERR_NOT_IMPLEMENTED);
}

class NotificationInProgress : public DeviceTest, public testing::WithParamInterface<bool> {};

TEST_P(NotificationInProgress, CloseOrUnregisterWaitsForItAndNeverDeadlocks) {
    const bool close = GetParam();
    ScopedEnv env("GEV_HEARTBEAT_TIMEOUT", "600");
    StartEmulator();
    boost::shared_ptr<TestDevice> device = Open();
    ASSERT_TRUE(device);
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    device->aroundRemoval = [&] {
        entered = true;
        std::this_thread::sleep_for(300ms);
    };
    EventPtrT event = RegisterModuleEvent(*device);
    SetDeviceLostNotification(*device, CDefaultDevice::EventNotificationValues_Once);
    emulator->SetSilent(true);
    const auto end = Clock::now() + 8s;
    while (!entered && Clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(entered.load());
    // While the notification sleeps in the middle, the consumer closes the device or
    // unregisters the module event (both under the device lock): each must wait for the
    // notification, which must not need that lock.
    std::thread consumer([&] {
        if (close)
            device->Destroy();
        else
            EXPECT_EQ(device->Unregister(EVENT_MODULE), GC_ERR_SUCCESS);
        finished = true;
    });
    const auto finishEnd = Clock::now() + 5s;
    while (!finished && Clock::now() < finishEnd) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(finished.load()) << "deadlock";
    consumer.join();
    EXPECT_EQ(device->removalsDone.load(), 1) << "returned before the notification ended";
    if (!close) {
        EXPECT_EQ(DeviceLostNotification(*device), uint32_t(CDefaultDevice::EventNotificationValues_Off));
    }
    devices.clear();
    event.reset();
}

INSTANTIATE_TEST_SUITE_P(Device, NotificationInProgress, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "Close" : "UnregisterModuleEvent";
});

TEST_F(DeviceTest, RecordForgetsTheChannelOnClose) {
    StartEmulator();
    const EnumerationInfoPtr record = Record();
    CDeviceInfoGEV* info = dynamic_cast<CDeviceInfoGEV*>(record.get());
    ASSERT_NE(info, nullptr);
    boost::shared_ptr<TestDevice> device(new TestDevice(record, nullptr, DEVICE_ACCESS_CONTROL));
    ASSERT_EQ(device->Initialize(), GC_ERR_SUCCESS);
    EXPECT_EQ(info->GetControlChannel(), device->Channel());
    EXPECT_NE(info->GetControlChannel(), nullptr);
    device->Destroy();
    EXPECT_EQ(info->GetControlChannel(), nullptr);
    device.reset();
    // The record outlives the device and stays usable.
    EXPECT_STREQ(info->GetIdentifier(), "Kivra GevEmulator (EMU00001)");
}
}  // namespace

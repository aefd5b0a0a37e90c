#include "ModuleFixture.h"

#include <GenTLProducerBase/GenTLTrace.h>

#include <boost/thread/thread.hpp>

namespace {

using fake::CFakeDevice;
using fake::CFakeInterface;

class SystemTest : public ModuleFixture {};

TEST_F(SystemTest, RegistersAfterInitialize) {
    EXPECT_EQ("No Interface selected", ReadText(*system, CDefaultSystem::SYSTEM_REG_INTERFACE_ID, 256));
    EXPECT_EQ("No interface selected", ReadText(*system, CDefaultSystem::SYSTEM_REG_INTERFACE_DISPLAYNAME, 256));
    EXPECT_EQ(0u, Read32(*system, CDefaultSystem::SYSTEM_REG_NUM_INTERFACES));
    EXPECT_EQ(1u, Read32(*system, CDefaultSystem::SYSTEM_REG_STD_VER_MAJOR));
    EXPECT_EQ(5u, Read32(*system, CDefaultSystem::SYSTEM_REG_STD_VER_MINOR));
    EXPECT_EQ(1u, Read32(*system, CDefaultSystem::SYSTEM_REG_STD_SFNC_VER_MAJOR));
    EXPECT_EQ(1u, Read32(*system, CDefaultSystem::SYSTEM_REG_TLTYPE_ENUM));
    EXPECT_EQ("FakeVendor", ReadText(*system, CDefaultSystem::SYSTEM_REG_MANUFACTURER, 64));
    EXPECT_EQ("FakeModel", ReadText(*system, CDefaultSystem::SYSTEM_REG_MODEL, 64));
    EXPECT_EQ("1.0.0", ReadText(*system, CDefaultSystem::SYSTEM_REG_VERSION, 16));
    EXPECT_EQ("Custom", ReadText(*system, CDefaultSystem::SYSTEM_REG_TLTYPE, 64));
    EXPECT_EQ(GetLibraryName(FileName), ReadText(*system, CDefaultSystem::SYSTEM_REG_FILENAME, 256));
    EXPECT_EQ(0u, Read32(*system, CDefaultSystem::SYSTEM_REG_INTERFACE_SELECTORMAX));
    uint32_t v = 1;
    size_t size = 4;
    EXPECT_THROW(system->WritePort(CDefaultSystem::SYSTEM_REG_NUM_INTERFACES, &v, &size), CRegisterMap::access_error);
}

TEST_F(SystemTest, XmlIsMappedAndPublished) {
    const std::string xml = fake::XmlFor("FakeSystemPort");
    std::vector<char> bytes(xml.size());
    size_t size = bytes.size();
    ASSERT_EQ(GC_ERR_SUCCESS, system->ReadPort(CDefaultSystem::SYSTEM_REG_XML_START, bytes.data(), &size));
    EXPECT_EQ(xml, std::string(bytes.begin(), bytes.end()));
    uint32_t count = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, system->GetNumPortURLs(&count));
    EXPECT_EQ(1u, count);
    char hexSize[32];
    snprintf(hexSize, sizeof(hexSize), "%zx", xml.size());
    const std::string url = std::string("local:///FakeSystemPort.xml;944;") + hexSize + "?SchemaVersion=1.1.0";
    size = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, system->GetPortURL(nullptr, &size));
    EXPECT_EQ(url.size() + 2, size);
    std::vector<char> text(size, 'x');
    size = url.size() + 1;
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, system->GetPortURL(text.data(), &size));
    EXPECT_EQ(url.size() + 1, size);
    size = text.size();
    ASSERT_EQ(GC_ERR_SUCCESS, system->GetPortURL(text.data(), &size));
    EXPECT_EQ(url, std::string(text.data()));
    EXPECT_EQ('\0', text[url.size() + 1]);
    INFO_DATATYPE type = 0;
    uint64_t address = 0;
    size = 8;
    EXPECT_EQ(GC_ERR_SUCCESS, system->GetPortURLInfo(0, URL_INFO_FILE_REGISTER_ADDRESS, &type, &address, &size));
    EXPECT_EQ(0x944u, address);
    EXPECT_EQ(GC_ERR_INVALID_INDEX, system->GetPortURLInfo(1, URL_INFO_URL, &type, &address, &size));
    char id[64];
    size = sizeof(id);
    EXPECT_EQ(GC_ERR_SUCCESS, system->GetPortInfo(PORT_INFO_ID, &type, id, &size));
    EXPECT_STREQ("FakeSystemPort", id);
}

TEST_F(SystemTest, PortWithoutDescriptionListsNoUrl) {
    fake::CFakeRemotePort port;
    ASSERT_EQ(GC_ERR_SUCCESS, port.Initialize());
    uint32_t count = 9;
    EXPECT_EQ(GC_ERR_SUCCESS, port.GetNumPortURLs(&count));
    EXPECT_EQ(0u, count);
    char text[4] = {'x', 'x', 'x', 'x'};
    size_t size = 0;
    EXPECT_EQ(GC_ERR_SUCCESS, port.GetPortURL(nullptr, &size));
    EXPECT_EQ(2u, size);
    EXPECT_EQ(GC_ERR_SUCCESS, port.GetPortURL(text, &size));
    EXPECT_EQ(0, text[0]);
    EXPECT_EQ(0, text[1]);
    INFO_DATATYPE type;
    EXPECT_EQ(GC_ERR_INVALID_INDEX, port.GetPortURLInfo(0, URL_INFO_URL, &type, text, &size));
}

TEST_F(SystemTest, SelectorUpdatesTextsAndListUpdateClamps) {
    bool8_t changed = false;
    ASSERT_EQ(GC_ERR_SUCCESS, system->TLUpdateInterfaceList(&changed, 100));
    EXPECT_TRUE(changed);
    Write32(*system, CDefaultSystem::SYSTEM_REG_INTERFACE_SELECTOR, 1);
    EXPECT_EQ("IF1", ReadText(*system, CDefaultSystem::SYSTEM_REG_INTERFACE_ID, 256));
    EXPECT_EQ("Fake interface IF1", ReadText(*system, CDefaultSystem::SYSTEM_REG_INTERFACE_DISPLAYNAME, 256));
    EXPECT_EQ(1u, Read32(*system, CDefaultSystem::SYSTEM_REG_INTERFACE_SELECTORMAX));
    Write32(*system, CDefaultSystem::SYSTEM_REG_INTERFACE_SELECTOR, 5);
    EXPECT_EQ(5u, Read32(*system, CDefaultSystem::SYSTEM_REG_INTERFACE_SELECTOR));
    EXPECT_EQ("No Interface selected", ReadText(*system, CDefaultSystem::SYSTEM_REG_INTERFACE_ID, 256));
    EXPECT_EQ("No Interface selected", ReadText(*system, CDefaultSystem::SYSTEM_REG_INTERFACE_DISPLAYNAME, 256));
    ASSERT_EQ(GC_ERR_SUCCESS, system->TLUpdateInterfaceList(&changed, 100));
    EXPECT_FALSE(changed);
    EXPECT_EQ(1u, Read32(*system, CDefaultSystem::SYSTEM_REG_INTERFACE_SELECTOR));
    EXPECT_EQ(0u, Read32(*system, CDefaultSystem::SYSTEM_REG_NUM_INTERFACES)) << "count of the build time";
}

TEST_F(SystemTest, SelectorKeepsItsValueWhenATextDoesNotFit) {
    system->SetVisibleInterfaces({"IF0", std::string(300, 'L')});
    ASSERT_EQ(GC_ERR_SUCCESS, system->TLUpdateInterfaceList(nullptr, 100));
    uint32_t v = 1;
    size_t size = 4;
    EXPECT_THROW(system->WritePort(CDefaultSystem::SYSTEM_REG_INTERFACE_SELECTOR, &v, &size), std::out_of_range);
    EXPECT_EQ(0u, system->SelectedInterface());
    EXPECT_EQ(0u, Read32(*system, CDefaultSystem::SYSTEM_REG_INTERFACE_SELECTOR));
    EXPECT_EQ("IF0", ReadText(*system, CDefaultSystem::SYSTEM_REG_INTERFACE_ID, 256)) << "texts of the old selection";
}

TEST_F(SystemTest, UpdateRegisterRunsTheProducersListUpdate) {
    const size_t before = system->UpdateCount();
    Write32(*system, CDefaultSystem::SYSTEM_REG_UPDATE_IFLIST, 7);
    EXPECT_EQ(before + 1, system->UpdateCount());
    EXPECT_EQ(7u, Read32(*system, CDefaultSystem::SYSTEM_REG_UPDATE_IFLIST));
    uint32_t n = 0;
    EXPECT_EQ(GC_ERR_SUCCESS, system->TLGetNumInterfaces(&n));
    EXPECT_EQ(2u, n);
}

TEST_F(SystemTest, OpenAndCloseInterfaces) {
    INFO_DATATYPE type;
    char buffer[64];
    size_t size = sizeof(buffer);
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, system->TLGetInterfaceInfo("IF0", INTERFACE_INFO_ID, &type, buffer, &size))
        << "empty list";
    IF_HANDLE h = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, system->TLOpenInterface("IF1", &h)) << "an unknown identifier updates the list once";
    EXPECT_EQ(1u, system->UpdateCount());
    EXPECT_EQ(GC_ERR_RESOURCE_IN_USE, system->TLOpenInterface("IF1", &h));
    EXPECT_EQ(GC_ERR_INVALID_ID, system->TLOpenInterface("nope", &h));
    EXPECT_EQ(2u, system->UpdateCount());
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, system->TLOpenInterface(nullptr, &h));
    EXPECT_EQ(GC_ERR_INVALID_ID, system->TLGetInterfaceInfo("nope", INTERFACE_INFO_ID, &type, buffer, &size));
    size = sizeof(buffer);
    EXPECT_EQ(GC_ERR_SUCCESS, system->TLGetInterfaceInfo("IF1", INTERFACE_INFO_DISPLAYNAME, &type, buffer, &size));
    EXPECT_STREQ("Fake interface IF1", buffer);
    size = 0;
    EXPECT_EQ(GC_ERR_SUCCESS, system->TLGetInterfaceID(0, nullptr, &size));
    EXPECT_EQ(4u, size);
    EXPECT_EQ(GC_ERR_INVALID_INDEX, system->TLGetInterfaceID(2, buffer, &size));
    InterfacePtrT iface = HandleMapper::LookUpInterface(h);
    ASSERT_TRUE(iface);
    EXPECT_EQ(hSystem, iface->GetParentModuleHandle());
    EXPECT_EQ("IF1", iface->GetIdentifier());
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, system->IFClose("IF0")) << "listed but closed";
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, system->IFClose("nope"));
    EXPECT_EQ(GC_ERR_SUCCESS, system->IFClose("IF1"));
    EXPECT_FALSE(HandleMapper::LookUpInterface(h)) << "closing removes the child's handle";
    uint32_t count = 0;
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, iface->GetNumPortURLs(&count));
    EXPECT_EQ(h, iface->GetGenTLModuleHandle()) << "handles stay after destruction";
    ASSERT_EQ(GC_ERR_SUCCESS, system->TLOpenInterface("IF1", &h)) << "a closed interface can be opened again";
}

TEST_F(SystemTest, SystemAndInterfaceServeNoEvents) {
    EVENT_HANDLE h = nullptr;
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, system->Register(EVENT_NEW_BUFFER, &h));
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, system->Unregister(EVENT_MODULE));
    auto iface = OpenInterface("IF0");
    ASSERT_TRUE(iface);
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, iface->Register(EVENT_MODULE, &h));
    fake::CFakeSystem fresh(fake::MakeSystemInfo());
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, fresh.Register(EVENT_NEW_BUFFER, &h));
    uint32_t n;
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, fresh.TLGetNumInterfaces(&n));
}

TEST_F(SystemTest, DestroyClosesTheWholeTree) {
    auto iface = OpenInterface("IF0");
    ASSERT_TRUE(iface);
    auto device = OpenDevice(*iface, "IF0-DEV0");
    ASSERT_TRUE(device);
    auto stream = OpenStream(*device);
    ASSERT_TRUE(stream);
    const GenTLHandle_t hStream = stream->GetGenTLModuleHandle();
    system->Destroy();
    EXPECT_FALSE(HandleMapper::LookUpStream(hStream));
    uint32_t n = 0;
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, stream->GetNumPortURLs(&n));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, device->DevGetNumDataStreams(&n));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, iface->IFGetNumDevices(&n));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, system->TLGetNumInterfaces(&n));
    EXPECT_EQ(hSystem, system->GetGenTLModuleHandle());
}

class InterfaceTest : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        iface = OpenInterface("IF0");
        ASSERT_TRUE(iface);
    }
    boost::shared_ptr<CFakeInterface> iface;
};

TEST_F(InterfaceTest, ListIsBuiltOnDemand) {
    uint32_t n = 0;
    EXPECT_EQ(GC_ERR_NOT_AVAILABLE, iface->IFGetNumDevices(&n));
    INFO_DATATYPE type;
    char buffer[64];
    size_t size = sizeof(buffer);
    EXPECT_EQ(GC_ERR_SUCCESS, iface->IFGetDeviceInfo("IF0-DEV1", DEVICE_INFO_MODEL, &type, buffer, &size));
    EXPECT_STREQ("FakeModel-IF0-DEV1", buffer);
    EXPECT_EQ(GC_ERR_SUCCESS, iface->IFGetNumDevices(&n));
    EXPECT_EQ(2u, n);
    EXPECT_EQ(GC_ERR_INVALID_ID, iface->IFGetDeviceInfo("nope", DEVICE_INFO_MODEL, &type, buffer, &size));
}

TEST_F(InterfaceTest, UpdateRegisterBuildsTheList) {
    Write32(*iface, CDefaultInterface::INTERFACE_REG_UPDATE_DISCOVER, 1);
    uint32_t n = 0;
    EXPECT_EQ(GC_ERR_SUCCESS, iface->IFGetNumDevices(&n));
    EXPECT_EQ(2u, n);
    EXPECT_EQ(1u, Read32(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_COUNT));
    EXPECT_EQ(1u, Read32(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_SELECTORMAX));
    EXPECT_EQ("IF0", ReadText(*iface, CDefaultInterface::INTERFACE_REG_ID, 256));
    EXPECT_EQ("Custom", ReadText(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_TLTYPE, 32));
}

TEST_F(InterfaceTest, SelectedDeviceRegisters) {
    EXPECT_EQ("No device selected", ReadText(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_ID, 256));
    EXPECT_EQ("No device selected", ReadText(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_VENDOR, 64));
    EXPECT_EQ("No Device selected", ReadText(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_SERIAL, 64));
    ASSERT_EQ(GC_ERR_SUCCESS, iface->IFUpdateDeviceList(nullptr, 10));
    Write32(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_SELECTOR, 1);
    EXPECT_EQ("IF0-DEV1", ReadText(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_ID, 256));
    EXPECT_EQ("FakeVendor", ReadText(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_VENDOR, 64));
    EXPECT_EQ("FakeModel-IF0-DEV1", ReadText(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_MODEL, 64));
    EXPECT_EQ("SN-IF0-DEV1", ReadText(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_SERIAL, 64));
    EXPECT_EQ(0u, Read32(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_ACCESS_STATUS));
    auto device = OpenDevice(*iface, "IF0-DEV1", DEVICE_ACCESS_READONLY);
    ASSERT_TRUE(device);
    EXPECT_EQ(uint32_t(DEVICE_ACCESS_STATUS_READONLY),
              Read32(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_ACCESS_STATUS));
    Write32(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_SELECTOR, 9);
    EXPECT_EQ("No Device selected", ReadText(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_ID, 256));
    EXPECT_EQ("No Device selected", ReadText(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_MODEL, 64));
    EXPECT_EQ(0u, Read32(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_ACCESS_STATUS));
    EXPECT_EQ(9u, Read32(*iface, CDefaultInterface::INTERFACE_REG_DEVICE_SELECTOR));
}

TEST_F(InterfaceTest, AccessStatusOfOpenDeviceComesFromTheDevice) {
    auto device = OpenDevice(*iface, "IF0-DEV0", DEVICE_ACCESS_READONLY);
    ASSERT_TRUE(device);
    INFO_DATATYPE type = 0;
    int32_t status = -1;
    size_t size = 4;
    EXPECT_EQ(GC_ERR_SUCCESS, iface->IFGetDeviceInfo("IF0-DEV0", DEVICE_INFO_ACCESS_STATUS, &type, &status, &size));
    EXPECT_EQ(INFO_DATATYPE_INT32, type);
    EXPECT_EQ(DEVICE_ACCESS_STATUS_READONLY, status);
    size = 3;
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL,
              iface->IFGetDeviceInfo("IF0-DEV0", DEVICE_INFO_ACCESS_STATUS, &type, &status, &size));
    size = 4;
    EXPECT_EQ(GC_ERR_SUCCESS, iface->IFGetDeviceInfo("IF0-DEV1", DEVICE_INFO_ACCESS_STATUS, &type, &status, &size));
    EXPECT_EQ(DEVICE_ACCESS_STATUS_READWRITE, status) << "closed devices answer from their record";
    DEV_HANDLE h;
    EXPECT_EQ(GC_ERR_RESOURCE_IN_USE, iface->IFOpenDevice("IF0-DEV0", DEVICE_ACCESS_CONTROL, &h));
    EXPECT_EQ(GC_ERR_INVALID_ID, iface->IFOpenDevice("nope", DEVICE_ACCESS_CONTROL, &h));
    EXPECT_EQ(GC_ERR_INVALID_ID, iface->DevClose("nope"));
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, iface->DevClose("IF0-DEV1"));
    EXPECT_EQ(GC_ERR_SUCCESS, iface->DevClose("IF0-DEV0"));
    EXPECT_EQ(DEVICE_ACCESS_STATUS_UNKNOWN, device->GetAccessMode());
}

TEST_F(InterfaceTest, VanishedOpenDeviceStaysUntilClosed) {
    ASSERT_TRUE(OpenDevice(*iface, "IF0-DEV0"));
    iface->SetVisibleDevices({"IF0-DEV1"});
    bool8_t changed = true;
    ASSERT_EQ(GC_ERR_SUCCESS, iface->IFUpdateDeviceList(&changed, 10));
    EXPECT_FALSE(changed);
    uint32_t n = 0;
    iface->IFGetNumDevices(&n);
    EXPECT_EQ(2u, n);
    ASSERT_EQ(GC_ERR_SUCCESS, iface->DevClose("IF0-DEV0"));
    ASSERT_EQ(GC_ERR_SUCCESS, iface->IFUpdateDeviceList(&changed, 10));
    EXPECT_TRUE(changed);
    iface->IFGetNumDevices(&n);
    EXPECT_EQ(1u, n);
}

struct AccessCase {
    DEVICE_ACCESS_FLAGS flags;
    DEVICE_ACCESS_STATUS_LIST status;
};

class DeviceAccessTest : public ::testing::TestWithParam<AccessCase> {};

TEST_P(DeviceAccessTest, StatusFromFlags) {
    EXPECT_EQ(GetParam().status, CDefaultDevice::AccessStatusFromOpenFlags(GetParam().flags));
}

INSTANTIATE_TEST_SUITE_P(Flags, DeviceAccessTest,
                         ::testing::Values(AccessCase{DEVICE_ACCESS_NONE, DEVICE_ACCESS_STATUS_NOACCESS},
                                           AccessCase{DEVICE_ACCESS_READONLY, DEVICE_ACCESS_STATUS_READONLY},
                                           AccessCase{DEVICE_ACCESS_CONTROL, DEVICE_ACCESS_STATUS_READWRITE},
                                           AccessCase{DEVICE_ACCESS_EXCLUSIVE, DEVICE_ACCESS_STATUS_READWRITE},
                                           AccessCase{DEVICE_ACCESS_UNKNOWN, DEVICE_ACCESS_STATUS_UNKNOWN},
                                           AccessCase{77, DEVICE_ACCESS_STATUS_UNKNOWN}));

class DeviceTest : public InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        device = OpenDevice(*iface, "IF0-DEV0");
        ASSERT_TRUE(device);
    }
    boost::shared_ptr<CFakeDevice> device;
};

TEST_F(DeviceTest, RegistersFromTheRecord) {
    EXPECT_EQ("IF0-DEV0", ReadText(*device, CDefaultDevice::DEVICE_REG_DEVICE_ID, 256));
    EXPECT_EQ("SN-IF0-DEV0", ReadText(*device, CDefaultDevice::DEVICE_REG_DEVICE_SERIALNUMBER, 256));
    EXPECT_EQ("FakeProduct", ReadText(*device, CDefaultDevice::DEVICE_REG_DEVICE_FAMILY, 256));
    EXPECT_EQ("1.2.3", ReadText(*device, CDefaultDevice::DEVICE_REG_DEVICE_VERSION, 256));
    EXPECT_EQ("FakeManufacturer", ReadText(*device, CDefaultDevice::DEVICE_REG_DEVICE_MANUFACTURER, 256));
    EXPECT_EQ("user", ReadText(*device, CDefaultDevice::DEVICE_REG_DEVICE_USERID, 64));
    EXPECT_EQ(1u, Read32(*device, CDefaultDevice::DEVICE_REG_DEVICE_TLTYPE));
    EXPECT_EQ(2u, Read32(*device, CDefaultDevice::DEVICE_REG_DEVICE_EVENT));
    EXPECT_EQ(1u, Read32(*device, CDefaultDevice::DEVICE_REG_DEVICE_ENDIANESS));
    EXPECT_EQ(0u, Read32(*device, CDefaultDevice::DEVICE_REG_STREAM_SELECTORMAX));
    EXPECT_EQ("No Stream selected", ReadText(*device, CDefaultDevice::DEVICE_REG_STREAM_ID, 256));
    EXPECT_EQ("IF0-DEV0", device->GetIdentifier());
}

TEST_F(DeviceTest, StreamSelector) {
    Write32(*device, CDefaultDevice::DEVICE_REG_STREAM_SELECTOR, 0);
    EXPECT_EQ("Stream0", ReadText(*device, CDefaultDevice::DEVICE_REG_STREAM_ID, 256));
    Write32(*device, CDefaultDevice::DEVICE_REG_STREAM_SELECTOR, 3);
    EXPECT_EQ("No Stream selected", ReadText(*device, CDefaultDevice::DEVICE_REG_STREAM_ID, 256));
    EXPECT_EQ(3u, Read32(*device, CDefaultDevice::DEVICE_REG_STREAM_SELECTOR));
}

TEST_F(DeviceTest, OpenAndCloseStreams) {
    DS_HANDLE h = nullptr;
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, device->DevOpenDataStream("nope", &h));
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, device->DSClose("Stream0")) << "not open";
    ASSERT_EQ(GC_ERR_SUCCESS, device->DevOpenDataStream("Stream0", &h));
    EXPECT_EQ(GC_ERR_RESOURCE_IN_USE, device->DevOpenDataStream("Stream0", &h));
    StreamPtrT stream = HandleMapper::LookUpStream(h);
    ASSERT_TRUE(stream);
    EXPECT_EQ(device->GetGenTLModuleHandle(), stream->GetParentModuleHandle());
    EXPECT_EQ("Stream0", stream->GetIdentifier());
    uint32_t n = 0;
    EXPECT_EQ(GC_ERR_SUCCESS, device->DevGetNumDataStreams(&n));
    EXPECT_EQ(1u, n);
    EXPECT_EQ(GC_ERR_SUCCESS, device->DSClose("Stream0"));
    EXPECT_FALSE(HandleMapper::LookUpStream(h));
}

TEST_F(DeviceTest, NotificationOnceFiresOnce) {
    Write32(*device, CDefaultDevice::DEVICE_REG_EVENT_NOTIFICATION_SELECTOR,
            CDefaultDevice::EventNotificationValues_Once);
    EXPECT_TRUE(device->CheckIfNeedToFireEventAndResetOnceSetting(0));
    EXPECT_FALSE(device->CheckIfNeedToFireEventAndResetOnceSetting(0));
    EXPECT_EQ(uint32_t(CDefaultDevice::EventNotificationValues_Off),
              Read32(*device, CDefaultDevice::DEVICE_REG_EVENT_NOTIFICATION_SELECTOR));
    Write32(*device, CDefaultDevice::DEVICE_REG_EVENT_NOTIFICATION_SELECTOR,
            CDefaultDevice::EventNotificationValues_On);
    EXPECT_TRUE(device->CheckIfNeedToFireEventAndResetOnceSetting(0));
    EXPECT_TRUE(device->CheckIfNeedToFireEventAndResetOnceSetting(0));
    EXPECT_FALSE(device->CheckIfNeedToFireEventAndResetOnceSetting(1));
}

TEST_F(DeviceTest, OtherEventSelectorIsPlainStorage) {
    Write32(*device, CDefaultDevice::DEVICE_REG_EVENT_SELECTOR, 1);
    Write32(*device, CDefaultDevice::DEVICE_REG_EVENT_NOTIFICATION_SELECTOR, 42);
    EXPECT_EQ(42u, Read32(*device, CDefaultDevice::DEVICE_REG_EVENT_NOTIFICATION_SELECTOR));
    EXPECT_FALSE(device->CheckIfNeedToFireEventAndResetOnceSetting(0)) << "device-lost setting untouched";
    Write32(*device, CDefaultDevice::DEVICE_REG_EVENT_SELECTOR, 0);
    EXPECT_EQ(0u, Read32(*device, CDefaultDevice::DEVICE_REG_EVENT_NOTIFICATION_SELECTOR));
}

}  // namespace

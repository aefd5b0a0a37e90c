// aravis' node map evaluates Interface.xml, DeviceGEV.xml and DataStreamGEV.xml
// through the real interface, device and data stream module ports of
// ProducerGigE.cti, with a camera of the network test bed. Runs inside
// tests/netbed/netbed.sh only, never on the machine's interfaces.
#include "ConsumerHarness.h"
#include "ModulePortOracle.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace GenTL;
using module_xml_port::ModulePortOracle;

namespace {

const char* const cInterfaceId = "Korvel GEV GenTL Interface Module";

std::string Env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v != nullptr ? v : "";
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "\n  " + line;
    }
    return text;
}

std::string Join(const std::set<std::string>& names) {
    return Join(std::vector<std::string>(names.begin(), names.end()));
}

// The bed's first camera, listed by the interface.
class InBed : public ::testing::Test {
protected:
    void SetUp() override {
        if (Env("NETBED") != "1") {
            GTEST_SKIP() << "needs the network test bed";
        }
        ASSERT_TRUE(gentl.IsLoaded());
        ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.TLOpen(&hTL), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.TLUpdateInterfaceList(hTL, nullptr, 0), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.TLOpenInterface(hTL, cInterfaceId, &hIF), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.IFUpdateDeviceList(hIF, nullptr, 1000), GC_ERR_SUCCESS);
        uint32_t count = 0;
        ASSERT_EQ(gentl.IFGetNumDevices(hIF, &count), GC_ERR_SUCCESS);
        const std::string serial = Env("NETBED_CAM0_SERIAL");
        for (uint32_t i = 0; i < count; ++i) {
            char id[256] = {0};
            size_t size = sizeof(id);
            ASSERT_EQ(gentl.IFGetDeviceID(hIF, i, id, &size), GC_ERR_SUCCESS);
            if (std::string(id).find("(" + serial + ")") != std::string::npos) {
                deviceId = id;
                deviceIndex = i;
            }
        }
        ASSERT_FALSE(deviceId.empty()) << "camera " << serial << " is not listed";
    }
    void TearDown() override {
        if (hTL != nullptr) {
            EXPECT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
        }
    }

    void Open(DEVICE_ACCESS_FLAGS flags) {
        ASSERT_EQ(gentl.IFOpenDevice(hIF, deviceId.c_str(), flags, &hDev), GC_ERR_SUCCESS)
            << module_xml_port::LastErrorText(gentl);
    }

    std::string DeviceInfoText(int32_t cmd) {
        INFO_DATATYPE type = 0;
        char text[256] = {0};
        size_t size = sizeof(text);
        EXPECT_EQ(gentl.IFGetDeviceInfo(hIF, deviceId.c_str(), cmd, &type, text, &size), GC_ERR_SUCCESS) << cmd;
        return text;
    }

    static uint32_t HostOrderAddress(const std::string& dotted) { return ntohl(inet_addr(dotted.c_str())); }

    CConsumerHarness gentl{"ProducerGigE"};
    TL_HANDLE hTL = nullptr;
    IF_HANDLE hIF = nullptr;
    DEV_HANDLE hDev = nullptr;
    std::string deviceId;
    uint32_t deviceIndex = 0;
};

// --- interface with a listed camera -------------------------------------------

TEST_F(InBed, InterfaceEveryNodeEvaluatesWithTheDeviceListUpdate) {
    ModulePortOracle oracle(gentl, hIF, "Interface.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    const module_xml_port::EvaluationReport report = module_xml_port::EvaluateEveryNode(oracle, {});
    EXPECT_TRUE(report.failures.empty()) << Join(report.failures);
    EXPECT_TRUE(report.notImplemented.empty()) << Join(report.notImplemented);
    EXPECT_EQ(report.executed, 1u) << "DeviceUpdateList";
    EXPECT_GE(report.read, 15u);
}

TEST_F(InBed, InterfaceRegisterNodesLieInTheRealMapWithTheUpdateRegister) {
    const module_xml::ModuleXmlDocument doc("Interface.xml");
    ASSERT_TRUE(doc.Loaded()) << doc.Error();
    const module_xml_port::PlacementReport report = module_xml_port::CheckRegisterPlacement(gentl, hIF, doc, {});
    EXPECT_TRUE(report.failures.empty()) << Join(report.failures);
    EXPECT_TRUE(report.refusedWrites.empty()) << Join(report.refusedWrites);
    EXPECT_GE(report.checked, 15u);
}

TEST_F(InBed, InterfaceShowsTheSelectedCamera) {
    ModulePortOracle oracle(gentl, hIF, "Interface.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    ArvGcFeatureNode* selector = oracle.Feature("DeviceSelector");
    ASSERT_NE(selector, nullptr);
    GError* e = nullptr;
    std::string error;
    arv_gc_integer_set_value(ARV_GC_INTEGER(selector), deviceIndex, &e);
    ASSERT_TRUE(ModulePortOracle::Take(e, error)) << error;
    uint32_t count = 0;
    ASSERT_EQ(gentl.IFGetNumDevices(hIF, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(oracle.ValueOf("DeviceSelectorMax_Reg", error), std::to_string(count - 1));
    EXPECT_EQ(oracle.ValueOf("DeviceID", error), deviceId);
    EXPECT_EQ(oracle.ValueOf("DeviceSerialNumber", error), Env("NETBED_CAM0_SERIAL"));
    EXPECT_EQ(oracle.ValueOf("DeviceVendorName", error), DeviceInfoText(DEVICE_INFO_VENDOR));
    EXPECT_EQ(oracle.ValueOf("DeviceModelName", error), DeviceInfoText(DEVICE_INFO_MODEL));
    int64_t ip = 0;
    ASSERT_TRUE(oracle.IntegerOf("GevDeviceIPAddress", ip, error)) << error;
    EXPECT_EQ(ip, HostOrderAddress(Env("NETBED_CAM0_IP")));
    int64_t mask = 0;
    ASSERT_TRUE(oracle.IntegerOf("GevDeviceSubnetMask", mask, error)) << error;
    EXPECT_EQ(mask, Env("NETBED_PREFIX") == "24" ? 0xFFFFFF00 : 0xFFFF0000);
    int64_t mac = 0;
    ASSERT_TRUE(oracle.IntegerOf("GevDeviceMACAddress", mac, error)) << error;
    EXPECT_NE(mac, 0);
    EXPECT_TRUE(error.empty()) << error;
}

// A caching consumer sees the selected device's access status change when the
// device is opened and closed.
TEST_F(InBed, InterfaceAccessStatusFollowsOpenAndCloseWithCaching) {
    ModulePortOracle oracle(gentl, hIF, "Interface.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    arv_gc_set_register_cache_policy(oracle.Gc(), ARV_REGISTER_CACHE_POLICY_ENABLE);
    ArvGcFeatureNode* selector = oracle.Feature("DeviceSelector");
    ASSERT_NE(selector, nullptr);
    GError* e = nullptr;
    std::string error;
    arv_gc_integer_set_value(ARV_GC_INTEGER(selector), deviceIndex, &e);
    ASSERT_TRUE(ModulePortOracle::Take(e, error)) << error;
    const std::string closed = oracle.ValueOf("DeviceAccessStatus", error);
    Open(DEVICE_ACCESS_READONLY);
    EXPECT_EQ(oracle.ValueOf("DeviceAccessStatus", error), "ReadOnly");
    ASSERT_EQ(gentl.DevClose(hDev), GC_ERR_SUCCESS);
    EXPECT_EQ(oracle.ValueOf("DeviceAccessStatus", error), closed);
    Open(DEVICE_ACCESS_CONTROL);
    EXPECT_EQ(oracle.ValueOf("DeviceAccessStatus", error), "ReadWrite");
    EXPECT_TRUE(error.empty()) << error;
}

// --- device module --------------------------------------------------------------

struct OpenCase {
    const char* label;
    DEVICE_ACCESS_FLAGS flags;
    const char* accessStatus;  // DeviceAccessStatus entry the open device must show
    int32_t statusValue;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.label; }

const std::vector<OpenCase>& OpenCases() {
    static const std::vector<OpenCase> cases = {
        {"ReadOnly", DEVICE_ACCESS_READONLY, "ReadOnly", DEVICE_ACCESS_STATUS_READONLY},
        {"Control", DEVICE_ACCESS_CONTROL, "ReadWrite", DEVICE_ACCESS_STATUS_READWRITE},
        {"Exclusive", DEVICE_ACCESS_EXCLUSIVE, "ReadWrite", DEVICE_ACCESS_STATUS_READWRITE},
    };
    return cases;
}

class DeviceInBed : public InBed, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(DeviceInBed, TheOracleLoadsTheDescriptionServedAtTheUrlAddress) {
    Open(GetParam().flags);
    ModulePortOracle oracle(gentl, hDev, "DeviceGEV.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    EXPECT_EQ(oracle.XmlAddress(), 0x1000u);
    EXPECT_EQ(oracle.Xml(), module_xml::ReadFileBytes(module_xml::ModuleXmlPath("DeviceGEV.xml")));
}

TEST_P(DeviceInBed, EveryNodeEvaluatesThroughTheDevicePort) {
    Open(GetParam().flags);
    ModulePortOracle oracle(gentl, hDev, "DeviceGEV.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    const module_xml_port::EvaluationReport report = module_xml_port::EvaluateEveryNode(oracle, {});
    EXPECT_TRUE(report.failures.empty()) << Join(report.failures);
    EXPECT_TRUE(report.notImplemented.empty()) << Join(report.notImplemented);
    EXPECT_GE(report.read, 25u);
    EXPECT_GE(report.writtenBack, 5u);
}

TEST_P(DeviceInBed, EveryRegisterNodeLiesInARegisterOfTheRealMap) {
    Open(GetParam().flags);
    const module_xml::ModuleXmlDocument doc("DeviceGEV.xml");
    ASSERT_TRUE(doc.Loaded()) << doc.Error();
    const module_xml_port::PlacementReport report = module_xml_port::CheckRegisterPlacement(gentl, hDev, doc, {});
    EXPECT_TRUE(report.failures.empty()) << Join(report.failures);
    EXPECT_TRUE(report.refusedWrites.empty()) << Join(report.refusedWrites);
    EXPECT_GE(report.checked, 20u);
}

TEST_P(DeviceInBed, TheTestsBlockTableAgreesWithTheRealMap) {
    Open(GetParam().flags);
    const std::vector<std::string> failures = module_xml_port::CheckBlockTable(gentl, hDev, "DeviceGEV.xml", {});
    EXPECT_TRUE(failures.empty()) << Join(failures);
}

TEST_F(InBed, InterfaceBlockTableAgreesWithTheRealMapWithTheUpdateRegister) {
    const std::vector<std::string> failures = module_xml_port::CheckBlockTable(gentl, hIF, "Interface.xml", {});
    EXPECT_TRUE(failures.empty()) << Join(failures);
}

// The device shows the access it was opened with, as DevGetInfo and the interface do.
TEST_P(DeviceInBed, DeviceAccessStatusFollowsTheOpenFlags) {
    Open(GetParam().flags);
    ModulePortOracle oracle(gentl, hDev, "DeviceGEV.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    INFO_DATATYPE type = 0;
    int32_t status = -1;
    size_t size = sizeof(status);
    ASSERT_EQ(gentl.DevGetInfo(hDev, DEVICE_INFO_ACCESS_STATUS, &type, &status, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(status, GetParam().statusValue) << "DevGetInfo";
    std::string error;
    EXPECT_EQ(oracle.ValueOf("DeviceAccessStatus", error), GetParam().accessStatus) << "device description";
    EXPECT_TRUE(error.empty()) << error;
    int64_t value = -1;
    ASSERT_TRUE(oracle.IntegerOf("DeviceAccessStatus", value, error)) << error;
    EXPECT_EQ(value, status) << "the description and DevGetInfo disagree";
    ModulePortOracle parent(gentl, hIF, "Interface.xml");
    ASSERT_TRUE(parent.Loaded()) << parent.Error();
    ArvGcFeatureNode* selector = parent.Feature("DeviceSelector");
    ASSERT_NE(selector, nullptr);
    GError* e = nullptr;
    arv_gc_integer_set_value(ARV_GC_INTEGER(selector), deviceIndex, &e);
    ASSERT_TRUE(ModulePortOracle::Take(e, error)) << error;
    ASSERT_TRUE(parent.IntegerOf("DeviceAccessStatus", value, error)) << error;
    EXPECT_EQ(value, status) << "the interface shows another access status for the open device";
}

TEST_P(DeviceInBed, DeviceShowsTheOpenCamera) {
    Open(GetParam().flags);
    ModulePortOracle oracle(gentl, hDev, "DeviceGEV.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    std::string error;
    EXPECT_EQ(oracle.ValueOf("DeviceID", error), deviceId);
    EXPECT_EQ(oracle.ValueOf("DeviceSerialNumber", error), Env("NETBED_CAM0_SERIAL"));
    EXPECT_EQ(oracle.ValueOf("DeviceVendorName", error), DeviceInfoText(DEVICE_INFO_VENDOR));
    EXPECT_EQ(oracle.ValueOf("DeviceModelName", error), DeviceInfoText(DEVICE_INFO_MODEL));
    EXPECT_EQ(oracle.ValueOf("DeviceDisplayName", error), DeviceInfoText(DEVICE_INFO_DISPLAYNAME));
    EXPECT_EQ(oracle.ValueOf("DeviceType", error), "GigEVision");
    int64_t ip = 0;
    ASSERT_TRUE(oracle.IntegerOf("GevDeviceIPAddress", ip, error)) << error;
    EXPECT_EQ(ip, HostOrderAddress(Env("NETBED_CAM0_IP")));
    EXPECT_EQ(oracle.ValueOf("EventDeviceLost", error), "1234");
    EXPECT_EQ(oracle.ValueOf("StreamSelectorMax_Reg", error), "0");
    ArvGcFeatureNode* selector = oracle.Feature("StreamSelector");
    ASSERT_NE(selector, nullptr);
    GError* e = nullptr;
    arv_gc_integer_set_value(ARV_GC_INTEGER(selector), 0, &e);
    ASSERT_TRUE(ModulePortOracle::Take(e, error)) << error;
    EXPECT_EQ(oracle.ValueOf("StreamID", error), "Stream0");
    EXPECT_TRUE(error.empty()) << error;
}

INSTANTIATE_TEST_SUITE_P(OpenFlags, DeviceInBed, ::testing::ValuesIn(OpenCases()),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.label); });

// The register holds milliseconds; the feature presents microseconds.
TEST_F(InBed, LinkCommandTimeoutPresentsMicrosecondsOverAMillisecondRegister) {
    Open(DEVICE_ACCESS_CONTROL);
    ModulePortOracle oracle(gentl, hDev, "DeviceGEV.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    ArvGcFeatureNode* timeout = oracle.Feature("LinkCommandTimeout");
    ArvGcFeatureNode* raw = oracle.Feature("LinkCommandTimeoutRaw");
    ASSERT_TRUE(timeout != nullptr && ARV_IS_GC_FLOAT(timeout));
    ASSERT_TRUE(raw != nullptr && ARV_IS_GC_INTEGER(raw));
    EXPECT_STREQ(arv_gc_float_get_unit(ARV_GC_FLOAT(timeout)), "us");
    EXPECT_STREQ(arv_gc_integer_get_unit(ARV_GC_INTEGER(raw)), "ms");
    GError* e = nullptr;
    std::string error;
    arv_gc_float_set_value(ARV_GC_FLOAT(timeout), 1500000.0, &e);
    ASSERT_TRUE(ModulePortOracle::Take(e, error)) << error;
    uint32_t ms = 0;
    size_t size = sizeof(ms);
    ASSERT_EQ(gentl.GCReadPort(hDev, 0xA00, &ms, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(ms, 1500u) << "the control channel's timeout in milliseconds";
    EXPECT_DOUBLE_EQ(arv_gc_float_get_value(ARV_GC_FLOAT(timeout), &e), 1500000.0);
    EXPECT_EQ(arv_gc_integer_get_value(ARV_GC_INTEGER(raw), &e), 1500);
    EXPECT_TRUE(ModulePortOracle::Take(e, error)) << error;
}

// --- data stream module -----------------------------------------------------------

// With the socket grabber the Windows driver features are not implemented, and the
// socket grabber has no setting behind the five resend-tuning registers.
const std::set<std::string>& StreamFeaturesNotImplemented() {
    static const std::set<std::string> names = {
        "ReceiveWindowSize", "ResendRequestThreshold",       "ResendRequestBatching",
        "ResendTimeout",     "ResendRequestResponseTimeout", "MaximumNumberResendRequests",
    };
    return names;
}

const std::set<std::string>& StreamRegistersRefusingWrites() {
    static const std::set<std::string> names = {
        "ResendRequestThreshold_Reg",       "ResendRequestBatching_Reg",       "ResendTimeout_Reg",
        "ResendRequestResponseTimeout_Reg", "MaximumNumberResendRequests_Reg",
    };
    return names;
}

class StreamInBed : public InBed {
protected:
    void OpenStream(DEVICE_ACCESS_FLAGS flags) {
        Open(flags);
        const GC_ERROR rc = gentl.DevOpenDataStream(hDev, "Stream0", &hDS);
        if (rc == GC_ERR_NOT_IMPLEMENTED) {
            GTEST_SKIP() << "the GigE data stream module is not there yet";
        }
        ASSERT_EQ(rc, GC_ERR_SUCCESS) << module_xml_port::LastErrorText(gentl);
    }
    DS_HANDLE hDS = nullptr;
};

class StreamInBedFlags : public StreamInBed, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(StreamInBedFlags, EveryNodeEvaluatesThroughTheStreamPort) {
    OpenStream(GetParam().flags);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    ModulePortOracle oracle(gentl, hDS, "DataStreamGEV.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    EXPECT_EQ(oracle.XmlAddress(), 0x1000u);
    EXPECT_EQ(oracle.Xml(), module_xml::ReadFileBytes(module_xml::ModuleXmlPath("DataStreamGEV.xml")));
    const module_xml_port::EvaluationReport report = module_xml_port::EvaluateEveryNode(oracle, {});
    EXPECT_TRUE(report.failures.empty()) << Join(report.failures);
    EXPECT_EQ(report.notImplemented, StreamFeaturesNotImplemented()) << Join(report.notImplemented);
    EXPECT_GE(report.read, 40u);
    EXPECT_GE(report.writtenBack, 10u);
}

INSTANTIATE_TEST_SUITE_P(OpenFlags, StreamInBedFlags, ::testing::ValuesIn(OpenCases()),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.label); });

TEST_F(StreamInBed, EveryRegisterNodeLiesInARegisterOfTheRealMap) {
    OpenStream(DEVICE_ACCESS_CONTROL);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const module_xml::ModuleXmlDocument doc("DataStreamGEV.xml");
    ASSERT_TRUE(doc.Loaded()) << doc.Error();
    const module_xml_port::PlacementReport report = module_xml_port::CheckRegisterPlacement(gentl, hDS, doc, {});
    EXPECT_TRUE(report.failures.empty()) << Join(report.failures);
    EXPECT_EQ(report.refusedWrites, StreamRegistersRefusingWrites()) << Join(report.refusedWrites);
    EXPECT_GE(report.checked, 40u);
}

// The access mode and the transmission types it allows follow the open flags.
TEST_F(StreamInBed, TheTestsBlockTableAgreesWithTheRealMap) {
    OpenStream(DEVICE_ACCESS_CONTROL);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const std::vector<std::string> failures = module_xml_port::CheckBlockTable(gentl, hDS, "DataStreamGEV.xml", {});
    EXPECT_TRUE(failures.empty()) << Join(failures);
}

TEST_F(StreamInBed, AccessModeFollowsTheDeviceAccess) {
    struct Case {
        DEVICE_ACCESS_FLAGS flags;
        const char* accessMode;
        const char* transmissionType;
    };
    for (const Case& c : {Case{DEVICE_ACCESS_READONLY, "Monitor", "UseCameraConfig"},
                          Case{DEVICE_ACCESS_CONTROL, "Control", "Unicast"}}) {
        SCOPED_TRACE(c.accessMode);
        OpenStream(c.flags);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ModulePortOracle oracle(gentl, hDS, "DataStreamGEV.xml");
        ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
        std::string error;
        EXPECT_EQ(oracle.ValueOf("AccessMode", error), c.accessMode);
        EXPECT_EQ(oracle.ValueOf("TransmissionType", error), c.transmissionType);
        EXPECT_EQ(oracle.ValueOf("Type", error), "SocketDriver");
        EXPECT_EQ(oracle.ValueOf("StreamID", error), "Stream0");
        EXPECT_EQ(oracle.ValueOf("StreamIsGrabbing", error), "false");
        EXPECT_EQ(oracle.ValueOf("DestinationAddr", error),
                  c.flags == DEVICE_ACCESS_CONTROL ? Env("NETBED_HOST_IP1") : "0.0.0.0");
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_EQ(gentl.DevClose(hDev), GC_ERR_SUCCESS);
        hDev = nullptr;
        hDS = nullptr;
    }
}

// Buffer handling values and the socket buffer size from the kernel's maximum.
TEST_F(StreamInBed, BufferHandlingAndSocketBufferValues) {
    OpenStream(DEVICE_ACCESS_CONTROL);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    ModulePortOracle oracle(gentl, hDS, "DataStreamGEV.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    // As a caching GenApi consumer reads it: the counts change outside the node map.
    arv_gc_set_register_cache_policy(oracle.Gc(), ARV_REGISTER_CACHE_POLICY_ENABLE);
    std::ifstream rmem("/proc/sys/net/core/rmem_max");
    long long rmemMax = 0;
    ASSERT_TRUE(rmem >> rmemMax);
    const long long maxKb = rmemMax / 1024;
    std::string error;
    EXPECT_EQ(oracle.ValueOf("SocketBufferSizeMax_Reg", error), std::to_string(maxKb));
    EXPECT_EQ(oracle.ValueOf("SocketBufferSize", error), std::to_string(std::min(maxKb, 2048LL)));
    EXPECT_EQ(oracle.ValueOf("StreamAnnounceBufferMinimum", error), "1");
    EXPECT_EQ(oracle.ValueOf("StreamBufferAlignment", error), "1");
    EXPECT_EQ(oracle.ValueOf("StreamAnnouncedBufferCount", error), "0");
    EXPECT_EQ(oracle.ValueOf("StreamBufferHandlingMode", error), "OldestFirst");
    EXPECT_EQ(oracle.ValueOf("StreamType", error), "GigEVision");
    EXPECT_EQ(oracle.ValueOf("MaxNumBuffer", error), "100");
    EXPECT_EQ(oracle.ValueOf("FrameRetention", error), "200");
    EXPECT_EQ(oracle.ValueOf("PacketTimeout", error), "40");
    EXPECT_EQ(oracle.ValueOf("EnableResend", error), "true");
    EXPECT_TRUE(error.empty()) << error;
    BUFFER_HANDLE hBuffer = nullptr;
    ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(hDS, 64, nullptr, &hBuffer), GC_ERR_SUCCESS);
    EXPECT_EQ(oracle.ValueOf("StreamAnnouncedBufferCount", error), "1");
    ASSERT_EQ(gentl.DSQueueBuffer(hDS, hBuffer), GC_ERR_SUCCESS);
    EXPECT_EQ(oracle.ValueOf("StreamInputBufferCount", error), "1");
    EXPECT_TRUE(error.empty()) << error;
}

// While grabbing: every node evaluates, the settings are locked, and DestinationPort
// reads the port in use, which is the one the camera's stream channel sends to.
TEST_F(StreamInBed, EveryNodeEvaluatesWhileGrabbing) {
    OpenStream(DEVICE_ACCESS_CONTROL);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // The camera is not started: no frame arrives, the buffers only need to be queued.
    for (int i = 0; i < 2; ++i) {
        BUFFER_HANDLE h = nullptr;
        ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(hDS, 1 << 20, nullptr, &h), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    }
    ModulePortOracle oracle(gentl, hDS, "DataStreamGEV.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    std::string error;
    const std::string idlePort = oracle.ValueOf("DestinationPort", error);
    ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_EQ(oracle.ValueOf("StreamIsGrabbing", error), "true");
    EXPECT_EQ(oracle.ValueOf("StatusIsPrepared_Reg", error), "1");
    EXPECT_EQ(oracle.ValueOf("StreamInputBufferCount", error), "2");
    for (const char* name : {"Type", "TransmissionType", "DestinationPort", "EnableResend", "PacketTimeout",
                             "FrameRetention", "SocketBufferSize", "MaxNumBuffer"}) {
        GError* e = nullptr;
        EXPECT_TRUE(arv_gc_feature_node_is_locked(oracle.Feature(name), &e)) << name << " is not locked while grabbing";
        EXPECT_TRUE(ModulePortOracle::Take(e, error)) << error;
    }
    PORT_HANDLE hPort = nullptr;
    ASSERT_EQ(gentl.DevGetPort(hDev, &hPort), GC_ERR_SUCCESS);
    uint8_t scp[4] = {0, 0, 0, 0};
    size_t size = sizeof(scp);
    ASSERT_EQ(gentl.GCReadPort(hPort, 0x0D00, scp, &size), GC_ERR_SUCCESS) << "the camera's stream channel port";
    const unsigned cameraPort = (unsigned(scp[2]) << 8) | scp[3];
    EXPECT_NE(cameraPort, 0u);
    EXPECT_EQ(oracle.ValueOf("DestinationPort", error), std::to_string(cameraPort))
        << "configured while idle: " << idlePort;
    const module_xml_port::EvaluationReport report = module_xml_port::EvaluateEveryNode(oracle, {});
    EXPECT_TRUE(report.failures.empty()) << Join(report.failures);
    EXPECT_EQ(report.notImplemented, StreamFeaturesNotImplemented()) << Join(report.notImplemented);
    EXPECT_GE(report.read, 40u);
    EXPECT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(oracle.ValueOf("StreamIsGrabbing", error), "false");
    EXPECT_EQ(oracle.ValueOf("DestinationPort", error), idlePort);
    EXPECT_TRUE(error.empty()) << error;
}

// Multicast through the description: the group and port of the type, a group
// outside the multicast range refused and the group kept.
TEST_F(StreamInBed, MulticastDestinationThroughTheDescription) {
    OpenStream(DEVICE_ACCESS_CONTROL);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    ModulePortOracle oracle(gentl, hDS, "DataStreamGEV.xml");
    ASSERT_TRUE(oracle.Loaded()) << oracle.Error();
    arv_gc_set_register_cache_policy(oracle.Gc(), ARV_REGISTER_CACHE_POLICY_ENABLE);
    ArvGcFeatureNode* type = oracle.Feature("TransmissionType");
    ArvGcFeatureNode* address = oracle.Feature("DestinationAddr");
    ASSERT_TRUE(type != nullptr && address != nullptr);
    GError* e = nullptr;
    std::string error;
    arv_gc_enumeration_set_string_value(ARV_GC_ENUMERATION(type), "Multicast", &e);
    ASSERT_TRUE(ModulePortOracle::Take(e, error)) << error;
    EXPECT_EQ(oracle.ValueOf("DestinationAddr", error), "239.0.0.1");
    EXPECT_EQ(oracle.ValueOf("DestinationPort", error), "49152");
    arv_gc_string_set_value(ARV_GC_STRING(address), "10.0.0.1", &e);
    EXPECT_FALSE(ModulePortOracle::Take(e, error)) << "10.0.0.1 is no multicast group";
    error.clear();
    EXPECT_EQ(oracle.ValueOf("DestinationAddr", error), "239.0.0.1");
    arv_gc_string_set_value(ARV_GC_STRING(address), "239.1.2.3", &e);
    ASSERT_TRUE(ModulePortOracle::Take(e, error)) << error;
    EXPECT_EQ(oracle.ValueOf("DestinationAddr", error), "239.1.2.3");
    arv_gc_enumeration_set_string_value(ARV_GC_ENUMERATION(type), "LimitedBroadcast", &e);
    ASSERT_TRUE(ModulePortOracle::Take(e, error)) << error;
    EXPECT_EQ(oracle.ValueOf("DestinationAddr", error), "255.255.255.255");
    EXPECT_EQ(oracle.ValueOf("DestinationPort", error), "49153");
    EXPECT_TRUE(error.empty()) << error;
}

}  // namespace

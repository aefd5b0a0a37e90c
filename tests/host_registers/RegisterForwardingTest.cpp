// Forwarded host registers reach the camera register of the same node name at the camera's
// own address, bytes unchanged both ways; failures name the register and leave -1010.
#include "HostTable.h"
#include "HostXmlDocument.h"
#include "ListedRegisters.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

using host_registers::ClearLastError;
using host_registers::FakeTarnoCamera;
using host_registers::HostTable;
using host_registers::kListedRegisters;
using host_registers::LastError;
using host_registers::ListedRegister;

namespace {

size_t SizeOf(const ListedRegister& r) {
    const std::string kind = r.kind;
    return kind.rfind("Str", 0) == 0 ? std::stoul(kind.substr(3)) : 4;
}

// The node name the camera knows a listed register by: the first name at its address.
std::string NodeName(const ListedRegister& r) {
    return host_registers::HostRegisterNodesByAddress().at(r.address).front().name;
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + 7 * i + 1);
    return bytes;
}

std::vector<const ListedRegister*> Forwarded() {
    std::vector<const ListedRegister*> registers;
    for (const ListedRegister& r : kListedRegisters) {
        if (std::string(r.servedBy) == "Camera") registers.push_back(&r);
    }
    return registers;
}

TEST(RegisterForwarding, EveryForwardedRegisterReadsTheCameraRegisterOfItsName) {
    HostTable t;
    ASSERT_EQ(Forwarded().size(), 60u);
    uint8_t seed = 0;
    for (const ListedRegister* r : Forwarded()) {
        SCOPED_TRACE(r->name);
        const uint64_t device = t.camera.DeviceAddress(NodeName(*r));
        ASSERT_NE(device, r->address) << "the camera must use other addresses than the host";
        const std::vector<uint8_t> bytes = Pattern(SizeOf(*r), seed++);
        t.camera.SetBytes(device, bytes);
        t.camera.ClearAccesses();
        std::vector<uint8_t> got(SizeOf(*r));
        ASSERT_TRUE(t.table->read(r->address, got.data(), got.size())) << LastError().second;
        EXPECT_EQ(got, bytes) << "bytes pass unchanged, in the camera's own order";
        ASSERT_EQ(t.camera.Accesses().size(), 1u);
        EXPECT_FALSE(t.camera.Accesses()[0].write);
        EXPECT_EQ(t.camera.Accesses()[0].address, device);
        EXPECT_EQ(t.camera.Accesses()[0].size, SizeOf(*r));
    }
}

TEST(RegisterForwarding, EveryForwardedScalarWritesTheCameraRegisterOfItsName) {
    HostTable t;
    uint8_t seed = 100;
    for (const ListedRegister* r : Forwarded()) {
        if (SizeOf(*r) != 4) continue;
        SCOPED_TRACE(r->name);
        const uint64_t device = t.camera.DeviceAddress(NodeName(*r));
        const std::vector<uint8_t> bytes = Pattern(4, seed++);
        t.camera.ClearAccesses();
        ASSERT_TRUE(t.table->write(r->address, bytes.data(), bytes.size())) << LastError().second;
        EXPECT_EQ(t.camera.GetBytes(device, 4), bytes);
        ASSERT_EQ(t.camera.Accesses().size(), 1u);
        EXPECT_TRUE(t.camera.Accesses()[0].write);
        EXPECT_EQ(t.camera.Accesses()[0].address, device);
    }
}

TEST(RegisterForwarding, PartsOfAStringRegister) {
    HostTable t;
    t.camera.SetText("DeviceSerialNumber_pValue", "SN-0123456789ABC");
    char tail[8] = {};
    ASSERT_TRUE(t.table->read(0xE0, tail, sizeof(tail)));
    EXPECT_EQ(std::string(tail, 8), "56789ABC") << "the serial number from offset 8";
    std::string firmware(256, 'f');
    firmware.back() = 'Z';
    t.camera.SetText("DeviceFirmwareVersion_pValue", firmware);
    char last = 0;
    ASSERT_TRUE(t.table->read(0x10001E3, &last, 1));
    EXPECT_EQ(last, 'Z');
}

TEST(RegisterForwarding, FirmwareVersionThroughItsAlias) {
    FakeTarnoCamera::Options options;
    options.renamed = {{"DeviceFirmwareVersion_pValue", "DeviceFirmwareVersion_Reg"}};
    HostTable t(options);
    t.camera.SetText("DeviceFirmwareVersion_pValue", "tarno fw 2.1.3");
    std::array<unsigned char, 256> text{};
    ASSERT_TRUE(t.table->DeviceFirmwareVersion_pValue->get(text)) << LastError().second;
    EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), "tarno fw 2.1.3");
    EXPECT_TRUE(t.table->containsDeviceRegister("DeviceFirmwareVersion_Reg"));
    EXPECT_FALSE(t.table->containsDeviceRegister("DeviceFirmwareVersion_pValue"));
}

TEST(RegisterForwarding, OtherNamesHaveNoAlias) {
    FakeTarnoCamera::Options options;
    options.renamed = {{"DeviceFirmwareVersion_pValue", "FirmwareText"}, {"DepthMax_pValue", "DepthMax_Reg"}};
    HostTable t(options);
    ClearLastError();
    std::array<unsigned char, 256> text{};
    EXPECT_FALSE(t.table->DeviceFirmwareVersion_pValue->get(text));
    EXPECT_EQ(LastError(), std::make_pair(-1010, std::string("Address mapping failed. Register "
                                                             "DeviceFirmwareVersion_pValue (0x010000e4) not found "
                                                             "in device GenApi XML file")));
    uint32_t value = 0;
    EXPECT_FALSE(t.TryRead("DepthMax_pValue", &value, 4)) << "the alias is for the firmware version only";
}

TEST(RegisterForwarding, AMissingNameFailsOnlyThatRegister) {
    FakeTarnoCamera::Options options;
    options.missingNames = {"DepthMin_pValue"};
    HostTable t(options);
    ClearLastError();
    uint32_t value = 0;
    EXPECT_FALSE(t.TryRead("DepthMin_pValue", &value, 4));
    EXPECT_EQ(LastError(), std::make_pair(-1010, std::string("Address mapping failed. Register DepthMin_pValue "
                                                             "(0x0100003c) not found in device GenApi XML file")));
    EXPECT_FALSE(t.Write("DepthMin_pValue", 500));
    for (const ListedRegister* r : Forwarded()) {
        if (std::string(r->name) == "DepthMin_pValue") continue;
        std::vector<uint8_t> bytes(SizeOf(*r));
        EXPECT_TRUE(t.table->read(r->address, bytes.data(), bytes.size())) << r->name;
    }
    EXPECT_EQ(t.ReadU32("PayloadSize_pValue"), 4915200u) << "the host registers are not affected";
}

TEST(RegisterForwarding, CameraFailuresNameTheCameraAddressAndCode) {
    HostTable t;
    const uint64_t device = t.camera.DeviceAddress("ExposureTimeRaw_pValue");
    t.camera.Refuse(device, -1010);
    ClearLastError();
    uint32_t value = 0;
    EXPECT_FALSE(t.TryRead("ExposureTimeRaw_pValue", &value, 4));
    EXPECT_EQ(
        LastError(),
        std::make_pair(-1010, fmt::format("Failed to read register 0x{:x} from device. Error code=-1010", device)));
    t.camera.Refuse(device, -1005);
    EXPECT_FALSE(t.Write("ExposureTimeRaw_pValue", 500));
    EXPECT_EQ(LastError(),
              std::make_pair(-1010, fmt::format("Failed to write register 0x{:x}. Error code=-1005", device)));
}

TEST(RegisterForwarding, FailedReadKeepsTheCachedValue) {
    HostTable t;
    t.camera.SetU32("LastError_pValue", 42);
    unsigned int value = 0;
    ASSERT_TRUE(t.table->LastError_pValue->get(value));
    t.camera.Refuse(t.camera.DeviceAddress("LastError_pValue"), -1010);
    value = 7;
    EXPECT_FALSE(t.table->LastError_pValue->get(value));
    EXPECT_EQ(value, 7u) << "the caller's variable is untouched";
}

TEST(RegisterForwarding, PreconditionFailuresStoreTheirText) {
    HostTable t;
    ClearLastError();
    EXPECT_THROW(t.forwarder->read<unsigned int>(0x100000000ull), std::runtime_error);
    EXPECT_EQ(LastError(), std::make_pair(-1010, std::string("GEV does support 32 bit addresses only")));
    ClearLastError();
    EXPECT_THROW(t.forwarder->write<float>(0x1234, 1.0f), std::runtime_error);
    EXPECT_EQ(LastError(), std::make_pair(-1010, std::string("Address mapping failed. Register 0x00001234 not "
                                                             "found in device GenApi XML file.")));
}

TEST(RegisterForwarding, AMissingHostDescriptionFailsTheForwarder) {
    FakeTarnoCamera camera;
    ClearLastError();
    EXPECT_THROW(ProducerHost::RegAccessForwarder(camera.Reader(), camera.Writer(), [] { return std::string(); }),
                 std::runtime_error);
    EXPECT_EQ(LastError(), std::make_pair(-1010, std::string("Failed to retrieve xml file tarno_host.xml from "
                                                             "resources")));
}

TEST(RegisterForwarding, AnUnreadableCameraDescriptionFailsTheForwarder) {
    FakeTarnoCamera camera;
    camera.Refuse(0x200, -1010);
    const std::string hostXml = host_registers::HostXmlText();
    EXPECT_THROW(ProducerHost::RegAccessForwarder(camera.Reader(), camera.Writer(), [hostXml] { return hostXml; }),
                 std::runtime_error);
}

TEST(RegisterForwarding, WhatTheTwoDescriptionsHold) {
    HostTable t;
    const ProducerHost::RegisterMapperPtr mapper = t.forwarder->getRegisterMapper();
    ASSERT_TRUE(mapper);
    EXPECT_TRUE(mapper->knowsHostRegister(0x14));
    EXPECT_TRUE(mapper->knowsHostRegister("GevCurrentIPConfigurationLLA_pValue"));
    EXPECT_FALSE(mapper->knowsHostRegister("GevCurrentIPConfigurationDHCP_pValue"))
        << "only the first name of a shared host address is kept";
    EXPECT_FALSE(mapper->knowsHostRegister(0x1234));
    EXPECT_FALSE(t.table->containsHostRegister(0x10000E8));
    EXPECT_TRUE(t.table->containsHostRegister("PayloadSize_pValue"));
    EXPECT_TRUE(t.table->containsDeviceRegister("StatusOverheated")) << "struct entries are known by their names";
    EXPECT_TRUE(t.table->containsDeviceRegister(t.camera.DeviceAddress("SensorWidth_pValue")));
    EXPECT_FALSE(t.table->containsDeviceRegister(0x10000E8));
    // Masked host registers sharing one address translate through the first name there.
    EXPECT_EQ(mapper->lookup(0x14), t.camera.DeviceAddress("GevCurrentIPConfigurationLLA_pValue"));
    EXPECT_EQ(mapper->lookup(0x0), t.camera.DeviceAddress("DeviceTLVersionMajor"));
    EXPECT_EQ(mapper->lookup(0x944), t.camera.DeviceAddress("GevTimestampControlLatch_Reg"));
}

// Every refused map access leaves a last error behind, so the port's "error already
// stored" result never points at a stale or missing one.
struct RefusedAccess {
    const char* name;
    bool write;
    uint64_t address;
    size_t len;
    int32_t code;
    const char* text;
};

TEST(HostTableAccess, EveryRefusalStoresALastError) {
    const RefusedAccess cases[] = {
        {"ScalarHalf", false, 0x1000000, 2, -1009,
         "Refused to read 2 bytes at 0x1000000: the host register at 0x1000000 holds 4 bytes."},
        {"ScalarWriteTail", true, 0x1000032, 2, -1009,
         "Refused to write 2 bytes at 0x1000032: the host register at 0x1000030 holds 4 bytes."},
        {"ScalarOverlong", false, 0x1100000, 8, -1009,
         "Refused to read 8 bytes at 0x1100000: the host register at 0x1100000 holds 4 bytes."},
        {"StringPastItsEnd", false, 0x10000E4, 260, -1009,
         "Refused to read 260 bytes at 0x10000e4: the host register at 0x10000e4 holds 256 bytes."},
        {"EmptyWrite", true, 0xD8, 0, -1009,
         "Refused to write 0 bytes at 0xd8: the host register at 0xd8 holds 16 bytes."},
        {"NoRegisterInTheBootstrapGap", false, 0x1234, 4, -1015, "No host register at 0x1234."},
        {"NoRegisterPastTheTable", true, 0x1100018, 4, -1015, "No host register at 0x1100018."},
    };
    HostTable t;
    for (const RefusedAccess& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLastError();
        std::vector<uint8_t> bytes(c.len + 1, 0);
        const bool ok =
            c.write ? t.table->write(c.address, bytes.data(), c.len) : t.table->read(c.address, bytes.data(), c.len);
        EXPECT_FALSE(ok);
        EXPECT_EQ(LastError(), std::make_pair(c.code, std::string(c.text)));
    }
    // The tail of a scalar is readable; the error a failed getter stored is the one kept.
    uint16_t tail = 0;
    EXPECT_TRUE(t.table->read(0x1000206, &tail, sizeof(tail)));
    EXPECT_EQ(tail, 4915200u >> 16);
    ClearLastError();
    EXPECT_FALSE(t.Write("ComponentSelector_pValue", 3));
    EXPECT_EQ(LastError().first, -1019);
}

}  // namespace

// The GigE device record built from a discovery answer.
#include "DeviceInfoGEV.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "PutField.h"

#include <cstring>
#include <string>

namespace {

GEV_DISCOVERY_INFO Answer(const char* maker, const char* model, const char* serial, const char* user,
                          uint32_t currentIp) {
    GEV_DISCOVERY_INFO info;
    std::memset(&info, 0, sizeof(info));
    PutField(info.Description.ManufacturerName, maker);
    PutField(info.Description.ModelName, model);
    PutField(info.Description.SerialNumber, serial);
    PutField(info.Description.UserDefinedName, user);
    PutField(info.Description.DeviceVersion, "1.2.3");
    PutField(info.Description.ManufacturerInformation, "info");
    info.CurrentIP.Address = currentIp;
    info.CurrentSubnetMask.Address = 0xFFFF0000u;
    info.DefaultGateway.Address = 0xA9FE0001u;
    info.DeviceMacAddress.High = 0x0102;
    info.DeviceMacAddress.Low = 0x03040506;
    return info;
}

sockaddr_in Address(const char* ip, uint16_t port) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

std::string Info(IEnumerationInfo& r, int32_t cmd, INFO_DATATYPE expectedType = INFO_DATATYPE_STRING) {
    INFO_DATATYPE type = 0;
    char text[256] = {0};
    size_t size = sizeof(text);
    EXPECT_EQ(r.GetInfo(cmd, &type, text, &size), GC_ERR_SUCCESS) << cmd;
    EXPECT_EQ(type, expectedType) << cmd;
    return text;
}

CDeviceInfoGEV Record(const GEV_DISCOVERY_INFO& info, const char* source = "169.254.10.2") {
    const sockaddr_in device = Address(source, 3956);
    const sockaddr_in host = Address("169.254.10.1", 50000);
    return CDeviceInfoGEV(reinterpret_cast<const sockaddr*>(&device), &info, reinterpret_cast<const sockaddr*>(&host));
}

}  // namespace

TEST(DeviceInfoGEV, NamesFromTheAnswer) {
    const struct {
        const char* user;
        const char* expectedDisplay;
    } rows[] = {
        {"", "Cam-1 (SN42)"},
        {" \t ", "Cam-1 (SN42)"},
        {" front ", " front "},
        {"left", "left"},
    };
    for (const auto& row : rows) {
        CDeviceInfoGEV r = Record(Answer("Maker", "Cam-1", "SN42", row.user, 0xA9FE0A02u));
        EXPECT_EQ(Info(r, DEVICE_INFO_DISPLAYNAME), row.expectedDisplay) << "'" << row.user << "'";
        EXPECT_EQ(Info(r, DEVICE_INFO_ID), "Maker Cam-1 (SN42)");
        EXPECT_EQ(r.GetFullName(), "Maker Cam-1  (SN42)");
        EXPECT_STREQ(r.GetIdentifier(), "Maker Cam-1 (SN42)");
    }
}

TEST(DeviceInfoGEV, FieldsFilledToTheirLastByteAreTakenWholeAndNoFurther) {
    GEV_DISCOVERY_INFO a = Answer("Maker", "Cam", "0123456789ABCDEF", "", 0);
    std::memset(a.Description.UserDefinedName, 'u', sizeof(a.Description.UserDefinedName));
    std::memset(a.Description.ModelName, 'm', sizeof(a.Description.ModelName));
    CDeviceInfoGEV r = Record(a);
    EXPECT_EQ(Info(r, DEVICE_INFO_SERIAL_NUMBER), "0123456789ABCDEF");
    EXPECT_EQ(Info(r, DEVICE_INFO_USER_DEFINED_NAME), std::string(16, 'u'));
    EXPECT_EQ(Info(r, DEVICE_INFO_MODEL), std::string(32, 'm'));
}

TEST(DeviceInfoGEV, AddressesAndNumbers) {
    CDeviceInfoGEV r = Record(Answer("Maker", "Cam", "SN", "", 0xA9FE0A07u));
    EXPECT_EQ(Info(r, DEVICE_INFO_IPADDR), "169.254.10.7") << "the camera's own current address";
    CDeviceInfoGEV zero = Record(Answer("Maker", "Cam", "SN", "", 0), "169.254.10.9");
    EXPECT_EQ(Info(zero, DEVICE_INFO_IPADDR), "169.254.10.9") << "no current address: the answer's source";
    EXPECT_EQ(r.GetDeviceIpAddress(), 0xA9FE0A02u);
    EXPECT_EQ(r.GetDeviceSubnet(), 0xFFFF0000u);
    EXPECT_EQ(r.GetDeviceGateway(), 0xA9FE0001u);
    EXPECT_EQ(r.GetDeviceMacAddress(), 0x010203040506LL);
    EXPECT_EQ(Info(r, DEVICE_INFO_TLTYPE), "GEV");
    EXPECT_EQ(Info(r, DEVICE_INFO_VERSION), "1.2.3");
    INFO_DATATYPE type = 0;
    int32_t access = -1;
    size_t size = sizeof(access);
    ASSERT_EQ(r.GetInfo(DEVICE_INFO_ACCESS_STATUS, &type, &access, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_INT32);
    EXPECT_EQ(access, DEVICE_ACCESS_STATUS_UNKNOWN);
    char text[64];
    size = sizeof(text);
    ASSERT_EQ(r.GetInfoPrivate(20, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "info");
}

TEST(DeviceInfoGEV, SizeProtocolAndUnknownCommands) {
    CDeviceInfoGEV r = Record(Answer("Maker", "Cam", "SN", "", 0));
    INFO_DATATYPE type = 0;
    size_t size = 0;
    ASSERT_EQ(r.GetInfo(DEVICE_INFO_MODEL, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 4u);
    char text[3];
    size = sizeof(text);
    EXPECT_EQ(r.GetInfo(DEVICE_INFO_MODEL, &type, text, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 3u) << "size unchanged";
    type = 99;
    size = 99;
    EXPECT_EQ(r.GetInfo(1000, &type, text, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
    EXPECT_EQ(size, 0u);
}

TEST(DeviceInfoGEV, TimestampFrequencyNeedsAnOpenDevice) {
    CDeviceInfoGEV r = Record(Answer("Maker", "Cam", "SN", "", 0));
    INFO_DATATYPE type = 0;
    uint64_t value = 0;
    size_t size = sizeof(value);
    EXPECT_EQ(r.GetInfo(DEVICE_INFO_TIMESTAMP_FREQUENCY, &type, &value, &size), GC_ERR_NOT_AVAILABLE);
    EXPECT_THROW(r.SetControlChannel(nullptr), std::invalid_argument);
}

TEST(DeviceInfoGEV, ACloneAnswersLikeItsOriginal) {
    CDeviceInfoGEV r = Record(Answer("Maker", "Cam", "SN", "me", 0xA9FE0A07u));
    EnumerationInfoPtr c = r.Clone();
    for (int32_t cmd : std::initializer_list<int32_t>{
             DEVICE_INFO_ID, DEVICE_INFO_VENDOR, DEVICE_INFO_MODEL, DEVICE_INFO_TLTYPE, DEVICE_INFO_DISPLAYNAME,
             DEVICE_INFO_USER_DEFINED_NAME, DEVICE_INFO_SERIAL_NUMBER, DEVICE_INFO_VERSION, DEVICE_INFO_IPADDR}) {
        EXPECT_EQ(Info(*c, cmd), Info(r, cmd)) << cmd;
    }
    EXPECT_EQ(dynamic_cast<CDeviceInfoGEV&>(*c).GetDeviceIpAddress(), r.GetDeviceIpAddress());
}

#include "TestBytes.h"

#include <GenTLProducerBase/DefaultDeviceInfo.h>
#include <GenTLProducerBase/DefaultInterfaceInfo.h>
#include <GenTLProducerBase/DefaultPortInfo.h>
#include <GenTLProducerBase/DefaultStaticStreamInfo.h>
#include <GenTLProducerBase/DefaultSystemInfo.h>
#include <GenTLProducerBase/DefaultUrlInfo.h>
#include <GenTLProducerBase/EnumerationInfoQuery.h>
#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/InfoAnswer.h>

#include <gtest/gtest.h>

#include <functional>

using namespace testbytes;

namespace {

EnumerationInfoPtr System() {
    return EnumerationInfoPtr(new CDefaultSystemInfo("sysid", "Vendor", "Model", "2.0", "GEV", 7, "Display"));
}
EnumerationInfoPtr Interface() { return EnumerationInfoPtr(new CDefaultInterfaceInfo("if0", "GEV", "Iface", 9)); }
EnumerationInfoPtr Device() {
    return EnumerationInfoPtr(new CDefaultDeviceInfo("dev0", "DVendor", "DModel", "GEV", "DName",
                                                     DEVICE_ACCESS_STATUS_READONLY, 11, "Product", "Maker", "SN1", "V1",
                                                     "User"));
}
EnumerationInfoPtr Port(EEndianess e = Endianess_Little) {
    return EnumerationInfoPtr(
        new CDefaultPortInfo(e, "pid", "PModule", "PName", "PVendor", "PModel", "PVer", "PTL", "PDisplay"));
}
EnumerationInfoPtr Stream() { return EnumerationInfoPtr(new CDefaultStaticStreamInfo("s0", "GEV", 3)); }
EnumerationInfoPtr Url(const char* sha1 = "000102030405060708090a0b0c0d0e0f10111213") {
    return EnumerationInfoPtr(new CDefaultUrlInfo("File.xml", 0x944, 300, 1, 2, 3, 4, 5, false, sha1));
}

struct AnswerCase {
    const char* name;
    std::function<EnumerationInfoPtr()> record;
    int32_t cmd;
    bool isPrivate;
    INFO_DATATYPE type;
    Bytes value;
};

GC_ERROR Ask(const AnswerCase& c, const EnumerationInfoPtr& r, int32_t* type, void* buffer, size_t* size) {
    return c.isPrivate ? r->GetInfoPrivate(c.cmd, type, buffer, size) : r->GetInfo(c.cmd, type, buffer, size);
}

class InfoAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(InfoAnswerTest, SizeQueryExactAndOneShort) {
    const AnswerCase& c = GetParam();
    EnumerationInfoPtr r = c.record();
    // Null buffer: size query.
    int32_t type = -1;
    size_t size = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, Ask(c, r, &type, nullptr, &size));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.value.size(), size);
    // Exact size.
    Bytes out(c.value.size() + 4, 0xEE);
    type = -1;
    size = c.value.size();
    ASSERT_EQ(GC_ERR_SUCCESS, Ask(c, r, &type, out.data(), &size));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.value.size(), size);
    EXPECT_EQ(c.value, Bytes(out.begin(), out.begin() + c.value.size()));
    EXPECT_EQ(0xEE, out[c.value.size()]) << "wrote past the value";
    // One byte short: nothing copied, size unchanged, type written.
    Bytes small(c.value.size(), 0xEE);
    type = -1;
    size = c.value.size() - 1;
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, Ask(c, r, &type, small.data(), &size));
    EXPECT_EQ(c.value.size() - 1, size);
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(Bytes(c.value.size(), 0xEE), small);
}

INSTANTIATE_TEST_SUITE_P(
    Records, InfoAnswerTest,
    ::testing::Values(
        AnswerCase{"TlVendor", System, TL_INFO_VENDOR, false, INFO_DATATYPE_STRING, Str("Vendor")},
        AnswerCase{"TlModel", System, TL_INFO_MODEL, false, INFO_DATATYPE_STRING, Str("Model")},
        AnswerCase{"TlVersion", System, TL_INFO_VERSION, false, INFO_DATATYPE_STRING, Str("2.0")},
        AnswerCase{"TlType", System, TL_INFO_TLTYPE, false, INFO_DATATYPE_STRING, Str("GEV")},
        AnswerCase{"TlDisplay", System, TL_INFO_DISPLAYNAME, false, INFO_DATATYPE_STRING, Str("Display")},
        AnswerCase{"TlEncoding", System, TL_INFO_CHAR_ENCODING, false, INFO_DATATYPE_INT32, I32(1)},
        AnswerCase{"TlMajor", System, TL_INFO_GENTL_VER_MAJOR, false, INFO_DATATYPE_UINT32, U32(1)},
        AnswerCase{"TlMinor", System, TL_INFO_GENTL_VER_MINOR, false, INFO_DATATYPE_UINT32, U32(5)},
        AnswerCase{"TlTypeValue", System, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true, INFO_DATATYPE_INT32, I32(7)},
        AnswerCase{"IfId", Interface, INTERFACE_INFO_ID, false, INFO_DATATYPE_STRING, Str("if0")},
        AnswerCase{"IfName", Interface, INTERFACE_INFO_DISPLAYNAME, false, INFO_DATATYPE_STRING, Str("Iface")},
        AnswerCase{"IfType", Interface, INTERFACE_INFO_TLTYPE, false, INFO_DATATYPE_STRING, Str("GEV")},
        AnswerCase{"IfTypeValue", Interface, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true, INFO_DATATYPE_INT32, I32(9)},
        AnswerCase{"DevId", Device, DEVICE_INFO_ID, false, INFO_DATATYPE_STRING, Str("dev0")},
        AnswerCase{"DevVendor", Device, DEVICE_INFO_VENDOR, false, INFO_DATATYPE_STRING, Str("DVendor")},
        AnswerCase{"DevModel", Device, DEVICE_INFO_MODEL, false, INFO_DATATYPE_STRING, Str("DModel")},
        AnswerCase{"DevTl", Device, DEVICE_INFO_TLTYPE, false, INFO_DATATYPE_STRING, Str("GEV")},
        AnswerCase{"DevName", Device, DEVICE_INFO_DISPLAYNAME, false, INFO_DATATYPE_STRING, Str("DName")},
        AnswerCase{"DevAccess", Device, DEVICE_INFO_ACCESS_STATUS, false, INFO_DATATYPE_INT32,
                   I32(DEVICE_ACCESS_STATUS_READONLY)},
        AnswerCase{"DevUser", Device, DEVICE_INFO_USER_DEFINED_NAME, false, INFO_DATATYPE_STRING, Str("User")},
        AnswerCase{"DevSerial", Device, DEVICE_INFO_SERIAL_NUMBER, false, INFO_DATATYPE_STRING, Str("SN1")},
        AnswerCase{"DevVersion", Device, DEVICE_INFO_VERSION, false, INFO_DATATYPE_STRING, Str("V1")},
        AnswerCase{"DevProduct", Device, DEVICE_PRIVATE_INFO_PRODUCT, true, INFO_DATATYPE_STRING, Str("Product")},
        AnswerCase{"DevMaker", Device, DEVICE_PRIVATE_INFO_MANUFACTURER, true, INFO_DATATYPE_STRING, Str("Maker")},
        AnswerCase{"DevPrivSerial", Device, DEVICE_PRIVATE_INFO_SERIAL_NUMBER, true, INFO_DATATYPE_STRING, Str("SN1")},
        AnswerCase{"DevPrivVersion", Device, DEVICE_PRIVATE_INFO_VERSION, true, INFO_DATATYPE_STRING, Str("V1")},
        AnswerCase{"DevTypeValue", Device, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true, INFO_DATATYPE_INT32, I32(11)},
        AnswerCase{"PortId", [] { return Port(); }, PORT_INFO_ID, false, INFO_DATATYPE_STRING, Str("pid")},
        AnswerCase{"PortVendor", [] { return Port(); }, PORT_INFO_VENDOR, false, INFO_DATATYPE_STRING, Str("PVendor")},
        AnswerCase{"PortModel", [] { return Port(); }, PORT_INFO_MODEL, false, INFO_DATATYPE_STRING, Str("PModel")},
        AnswerCase{"PortTl", [] { return Port(); }, PORT_INFO_TLTYPE, false, INFO_DATATYPE_STRING, Str("PTL")},
        AnswerCase{"PortModule", [] { return Port(); }, PORT_INFO_MODULE, false, INFO_DATATYPE_STRING, Str("PModule")},
        AnswerCase{"PortLittle", [] { return Port(); }, PORT_INFO_LITTLE_ENDIAN, false, INFO_DATATYPE_BOOL8, B8(true)},
        AnswerCase{"PortBig", [] { return Port(); }, PORT_INFO_BIG_ENDIAN, false, INFO_DATATYPE_BOOL8, B8(false)},
        AnswerCase{"PortBigOnBig", [] { return Port(Endianess_Big); }, PORT_INFO_BIG_ENDIAN, false, INFO_DATATYPE_BOOL8,
                   B8(true)},
        AnswerCase{"PortRead", [] { return Port(); }, PORT_INFO_ACCESS_READ, false, INFO_DATATYPE_BOOL8, B8(true)},
        AnswerCase{"PortWrite", [] { return Port(); }, PORT_INFO_ACCESS_WRITE, false, INFO_DATATYPE_BOOL8, B8(true)},
        AnswerCase{"PortNA", [] { return Port(); }, PORT_INFO_ACCESS_NA, false, INFO_DATATYPE_BOOL8, B8(false)},
        AnswerCase{"PortNI", [] { return Port(); }, PORT_INFO_ACCESS_NI, false, INFO_DATATYPE_BOOL8, B8(false)},
        AnswerCase{"PortVersion", [] { return Port(); }, PORT_INFO_VERSION, false, INFO_DATATYPE_STRING, Str("PVer")},
        AnswerCase{"PortName", [] { return Port(); }, PORT_INFO_PORTNAME, false, INFO_DATATYPE_STRING, Str("PName")},
        AnswerCase{"StreamId", Stream, STREAM_INFO_ID, false, INFO_DATATYPE_STRING, Str("s0")},
        AnswerCase{"StreamTl", Stream, STREAM_INFO_TLTYPE, false, INFO_DATATYPE_STRING, Str("GEV")},
        AnswerCase{"StreamTypeValue", Stream, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true, INFO_DATATYPE_INT32, I32(3)},
        AnswerCase{"UrlUrl", [] { return Url(); }, URL_INFO_URL, false, INFO_DATATYPE_STRING,
                   Str("local:///File.xml;944;12c")},
        AnswerCase{"UrlSchemaMajor", [] { return Url(); }, URL_INFO_SCHEMA_VER_MAJOR, false, INFO_DATATYPE_INT32,
                   I32(1)},
        AnswerCase{"UrlSchemaMinor", [] { return Url(); }, URL_INFO_SCHEMA_VER_MINOR, false, INFO_DATATYPE_INT32,
                   I32(2)},
        AnswerCase{"UrlFileMajor", [] { return Url(); }, URL_INFO_FILE_VER_MAJOR, false, INFO_DATATYPE_INT32, I32(3)},
        AnswerCase{"UrlFileMinor", [] { return Url(); }, URL_INFO_FILE_VER_MINOR, false, INFO_DATATYPE_INT32, I32(4)},
        AnswerCase{"UrlFileSub", [] { return Url(); }, URL_INFO_FILE_VER_SUBMINOR, false, INFO_DATATYPE_INT32, I32(5)},
        AnswerCase{"UrlSha1", [] { return Url(); }, URL_INFO_FILE_SHA1_HASH, false, INFO_DATATYPE_BUFFER,
                   Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        AnswerCase{"UrlAddress", [] { return Url(); }, URL_INFO_FILE_REGISTER_ADDRESS, false, INFO_DATATYPE_UINT64,
                   U64(0x944)},
        AnswerCase{"UrlSize", [] { return Url(); }, URL_INFO_FILE_SIZE, false, INFO_DATATYPE_UINT64, U64(300)},
        AnswerCase{"UrlScheme", [] { return Url(); }, URL_INFO_SCHEME, false, INFO_DATATYPE_INT32, I32(0)},
        AnswerCase{"UrlFileName", [] { return Url(); }, URL_INFO_FILENAME, false, INFO_DATATYPE_STRING,
                   Str("File.xml")}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

struct UnknownCase {
    const char* name;
    std::function<EnumerationInfoPtr()> record;
    int32_t cmd;
    bool isPrivate;
    bool untouched;  // -1003 without writing type or size
};

class InfoUnknownTest : public ::testing::TestWithParam<UnknownCase> {};

TEST_P(InfoUnknownTest, NotAnswered) {
    const UnknownCase& c = GetParam();
    EnumerationInfoPtr r = c.record();
    int32_t type = 77;
    size_t size = 99;
    char buffer[64];
    const GC_ERROR rc =
        c.isPrivate ? r->GetInfoPrivate(c.cmd, &type, buffer, &size) : r->GetInfo(c.cmd, &type, buffer, &size);
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, rc);
    EXPECT_EQ(c.untouched ? 77 : 0, type);
    EXPECT_EQ(c.untouched ? 99u : 0u, size);
}

INSTANTIATE_TEST_SUITE_P(
    Records, InfoUnknownTest,
    ::testing::Values(UnknownCase{"TlCustom", System, TL_INFO_CUSTOM_ID, false, false},
                      UnknownCase{"TlPrivateOther", System, 10, true, false},
                      UnknownCase{"IfCustom", Interface, 3, false, false},
                      UnknownCase{"DevTimestampFrequency", Device, DEVICE_INFO_TIMESTAMP_FREQUENCY, false, true},
                      UnknownCase{"DevCustom", Device, 1000, false, false},
                      UnknownCase{"DevPrivateOther", Device, 50, true, false},
                      UnknownCase{"PortCustom", [] { return Port(); }, PORT_INFO_CUSTOM_ID, false, false},
                      UnknownCase{"PortPrivate", [] { return Port(); }, 30000, true, true},
                      UnknownCase{"StreamDelivered", Stream, STREAM_INFO_NUM_DELIVERED, false, false},
                      UnknownCase{"UrlNoSha1", [] { return Url(nullptr); }, URL_INFO_FILE_SHA1_HASH, false, false},
                      UnknownCase{"UrlBadSha1", [] { return Url("xyz"); }, URL_INFO_FILE_SHA1_HASH, false, false},
                      UnknownCase{"UrlPrivate", [] { return Url(); }, 1, true, true}),
    [](const ::testing::TestParamInfo<UnknownCase>& info) { return std::string(info.param.name); });

TEST(InfoAnswer, BoolWithSizeZeroIsTooSmallAndLargerBufferTakesOneByte) {
    INFO_DATATYPE type = 0;
    uint8_t buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    size_t size = 0;
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, SetBool(&type, buffer, &size, true, "X"));
    size = 8;
    EXPECT_EQ(GC_ERR_SUCCESS, SetBool(&type, buffer, &size, true, "X"));
    EXPECT_EQ(1u, size);
    EXPECT_EQ(1, buffer[0]);
    EXPECT_EQ(0xEE, buffer[1]);
}

struct UrlTextCase {
    const char* file;
    uint64_t start;
    size_t size;
    uint32_t schemaMajor, schemaMinor;
    bool withSchema;
    const char* expected;
};

class UrlTextTest : public ::testing::TestWithParam<UrlTextCase> {};

TEST_P(UrlTextTest, Text) {
    const UrlTextCase& c = GetParam();
    CDefaultUrlInfo url(c.file, c.start, c.size, c.schemaMajor, c.schemaMinor, 0, 0, 0, c.withSchema, nullptr);
    EXPECT_STREQ(c.expected, url.GetIdentifier());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UrlTextTest,
    ::testing::Values(UrlTextCase{"GenTLSystem.xml", 0x944, 300, 1, 0, false, "local:///GenTLSystem.xml;944;12c"},
                      UrlTextCase{"Dev.xml", 0x1000, 0xABCDEF, 1, 1, true,
                                  "local:///Dev.xml;1000;abcdef?SchemaVersion=1.1.0"},
                      UrlTextCase{"A.xml", 0, 0, 10, 11, true, "local:///A.xml;0;0?SchemaVersion=a.b.0"},
                      UrlTextCase{"B.zip", 0xFFFFFFFFFFFFull, 16, 1, 0, false, "local:///B.zip;ffffffffffff;10"}));

struct StripCase {
    const char* in;
    const char* out;
};

class StripVersionTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripVersionTest, Name) { EXPECT_EQ(GetParam().out, CDefaultSystemInfo::StripVersion(GetParam().in)); }

INSTANTIATE_TEST_SUITE_P(Names, StripVersionTest,
                         ::testing::Values(StripCase{"lib-2.1.0.cti", "lib.cti"}, StripCase{"lib.cti", "lib.cti"},
                                           StripCase{"lib-x", "lib"}, StripCase{"libcti-x", "libcti-x"},
                                           StripCase{"lib-cti", "lib-cti"}, StripCase{"a-b-1.0.cti", "a-b.cti"},
                                           StripCase{"", ""}));

TEST(InfoAnswer, TlIdIsTheLibraryNameWithoutVersion) {
    EnumerationInfoPtr r = System();
    char buffer[1024];
    size_t size = sizeof(buffer);
    int32_t type = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, r->GetInfo(TL_INFO_ID, &type, buffer, &size));
    EXPECT_EQ(CDefaultSystemInfo::StripVersion(GetLibraryName(FileName)), std::string(buffer));
    EXPECT_STREQ("sysid", r->GetIdentifier());
}

TEST(EnumerationInfoQuery, TextsAndIntegers) {
    EXPECT_EQ("DVendor", GetStringFromEnumerationInfo(Device(), DEVICE_INFO_VENDOR, false));
    EXPECT_EQ("SN1", GetStringFromEnumerationInfo(Device(), DEVICE_PRIVATE_INFO_SERIAL_NUMBER, true));
    EXPECT_EQ("", GetStringFromEnumerationInfo(Device(), DEVICE_INFO_ACCESS_STATUS, false)) << "not a text";
    EXPECT_EQ("", GetStringFromEnumerationInfo(EnumerationInfoPtr(), DEVICE_INFO_ID, false));
    EXPECT_EQ(11, GetIntFromEnumerationInfo(Device(), MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true));
    EXPECT_EQ(0, GetIntFromEnumerationInfo(Device(), DEVICE_INFO_ID, false)) << "not an integer";
    EXPECT_EQ(0, GetIntFromEnumerationInfo(EnumerationInfoPtr(), 0, false));
}

TEST(EnumerationInfoQuery, TextOf1024CharactersComesBackEmpty) {
    const std::string fits(1023, 'a'), tooLong(1024, 'b');
    EXPECT_EQ(fits, GetStringFromEnumerationInfo(EnumerationInfoPtr(new CDefaultInterfaceInfo(fits.c_str(), "", "", 0)),
                                                 INTERFACE_INFO_ID, false));
    EXPECT_EQ("",
              GetStringFromEnumerationInfo(EnumerationInfoPtr(new CDefaultInterfaceInfo(tooLong.c_str(), "", "", 0)),
                                           INTERFACE_INFO_ID, false));
}

TEST(InfoRecords, CloneCopiesEveryValue) {
    EnumerationInfoPtr original = Device();
    EnumerationInfoPtr copy = original->Clone();
    ASSERT_NE(original.get(), copy.get());
    for (int32_t cmd : {0, 1, 2, 3, 4, 6, 7, 8})
        EXPECT_EQ(GetStringFromEnumerationInfo(original, cmd, false), GetStringFromEnumerationInfo(copy, cmd, false));
    EXPECT_EQ(11, GetIntFromEnumerationInfo(copy, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true));
}

}  // namespace

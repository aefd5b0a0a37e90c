// The GigE producer's hooks: which module port gets which description, and its URL record.
#include "GigEResources.h"

#include <GenTLProducerBase/ProducerHooks.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace GenTL;

namespace {

std::string UrlOf(const EnumerationInfoPtr& url) {
    INFO_DATATYPE type = 0;
    char text[256] = {0};
    size_t size = sizeof(text);
    EXPECT_EQ(url->GetInfo(URL_INFO_URL, &type, text, &size), GC_ERR_SUCCESS);
    return text;
}

template <class T>
T UrlNumber(const EnumerationInfoPtr& url, URL_INFO_CMD cmd) {
    INFO_DATATYPE type = 0;
    T value = 0;
    size_t size = sizeof(value);
    EXPECT_EQ(url->GetInfo(cmd, &type, &value, &size), GC_ERR_SUCCESS) << cmd;
    return value;
}

}  // namespace

TEST(ProducerHooks, EachModulePortGetsItsDescription) {
    const struct {
        const char* portId;
        const char* resource;
        const char* published;
        uint64_t start;
    } rows[] = {
        {"Korvel GEV GenTL System Module", "System.xml", "GenTLSystem.xml", 0x944},
        {"Korvel GEV GenTL Interface Module", "Interface.xml", "GenTLInterface.xml", 0x700},
        {"Korvel GEV GenTL Device Port", "DeviceGEV.xml", "GenTLDevice.xml", 0x1000},
        {"Korvel GEV GenTL Stream Port", "DataStreamGEV.xml", "GenTLStream.xml", 0x1000},
    };
    for (const auto& row : rows) {
        std::vector<uint8_t> bytes;
        EnumerationInfoPtr url;
        ASSERT_TRUE(GetXmlFileData(row.portId, bytes, url, row.start)) << row.portId;
        size_t size = 0;
        const uint8_t* data = GigEResources::LoadResourceData(row.resource, &size);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(bytes.size(), size);
        EXPECT_EQ(std::memcmp(bytes.data(), data, size), 0) << row.portId;
        char hex[32];
        std::snprintf(hex, sizeof(hex), "%llx;%zx", static_cast<unsigned long long>(row.start), size);
        EXPECT_EQ(UrlOf(url), std::string("local:///") + row.published + ";" + hex) << row.portId;
        EXPECT_EQ(UrlNumber<uint64_t>(url, URL_INFO_FILE_REGISTER_ADDRESS), row.start);
        EXPECT_EQ(UrlNumber<uint64_t>(url, URL_INFO_FILE_SIZE), size);
        EXPECT_EQ(UrlNumber<int32_t>(url, URL_INFO_SCHEMA_VER_MAJOR), 1);
        EXPECT_EQ(UrlNumber<int32_t>(url, URL_INFO_SCHEMA_VER_MINOR), 1);
        EXPECT_EQ(UrlNumber<int32_t>(url, URL_INFO_FILE_VER_MAJOR), 0);
        EXPECT_EQ(UrlNumber<int32_t>(url, URL_INFO_FILE_VER_MINOR), 1);
        EXPECT_EQ(UrlNumber<int32_t>(url, URL_INFO_FILE_VER_SUBMINOR), 0);
        // The digest answer is the 20 binary bytes of the carried file's SHA-1.
        uint8_t digest[20] = {0};
        INFO_DATATYPE type = 0;
        size_t digestSize = sizeof(digest);
        ASSERT_EQ(url->GetInfo(URL_INFO_FILE_SHA1_HASH, &type, digest, &digestSize), GC_ERR_SUCCESS);
        EXPECT_EQ(type, INFO_DATATYPE_BUFFER);
        EXPECT_EQ(digestSize, 20u);
        std::string digestHex;
        for (uint8_t b : digest) {
            char two[3];
            std::snprintf(two, sizeof(two), "%02x", b);
            digestHex += two;
        }
        EXPECT_EQ(digestHex, GigEResources::GetResourceHash(row.resource)) << row.portId;
    }
}

TEST(ProducerHooks, UnknownPortsGetNothingAndTheirOutputsStayUntouched) {
    for (const char* id : {"Korvel GEV Device Port", "korvel gev genTL system module", "", "DefaultPort"}) {
        std::vector<uint8_t> bytes = {1, 2, 3};
        EnumerationInfoPtr url;
        EXPECT_FALSE(GetXmlFileData(id, bytes, url, 0x944)) << id;
        EXPECT_EQ(bytes.size(), 3u);
        EXPECT_FALSE(url);
    }
    std::vector<uint8_t> bytes;
    EnumerationInfoPtr url;
    EXPECT_FALSE(GetXmlFileData(nullptr, bytes, url, 0));
}

TEST(ProducerHooks, SystemRecordAndSystemModule) {
    EnumerationInfoPtr info = GetSystemInfo();
    ASSERT_TRUE(info);
    EXPECT_STREQ(info->GetIdentifier(), "GenTLProducerGigESystem");
    SystemPtrT system = CreateSystem(info);
    ASSERT_TRUE(system);
    bool8_t changed = false;
    EXPECT_EQ(system->TLUpdateInterfaceList(&changed, 0), GC_ERR_NOT_INITIALIZED);
}

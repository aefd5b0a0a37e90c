// The resource table generated at build time carries the module description
// files byte for byte, each with its SHA-1 text.
#include "GigEResources.h"
#include "ModuleXmlDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using GigEResources::resource_data;
using GigEResources::resource_data_size;
using GigEResources::resource_table;
using GigEResources::resource_table_count;

// The digest text that the system's sha1sum prints for a file.
std::string Sha1sum(const std::string& path) {
    const std::string command = "sha1sum '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "";
    }
    char line[256] = {};
    const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
    pclose(pipe);
    return read ? std::string(line).substr(0, 40) : "";
}

TEST(ResourceTable, HoldsTheFourDescriptionsInTableOrder) {
    ASSERT_EQ(resource_table_count, 4u);
    const char* expected[] = {"DeviceGEV.xml", "DataStreamGEV.xml", "System.xml", "Interface.xml"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(resource_table[i].name, expected[i]);
    }
}

TEST(ResourceTable, FilesStandBackToBackEachFollowedByOneNul) {
    size_t index = 0;
    for (size_t i = 0; i < resource_table_count; ++i) {
        EXPECT_EQ(static_cast<size_t>(resource_table[i].index), index) << resource_table[i].name;
        ASSERT_LT(index + resource_table[i].size, resource_data_size);
        EXPECT_EQ(resource_data[index + resource_table[i].size], 0) << resource_table[i].name;
        index += resource_table[i].size + 1;
    }
    EXPECT_EQ(resource_data_size, index);
}

class ResourceFileTest : public ::testing::TestWithParam<module_xml::ModuleFile> {};

TEST_P(ResourceFileTest, CarriedBytesEqualTheFile) {
    const std::string name = GetParam().file;
    const std::vector<unsigned char> file = module_xml::ReadFileBytes(module_xml::ModuleXmlPath(name));
    ASSERT_FALSE(file.empty()) << name;
    size_t size = 12345;
    const uint8_t* data = GigEResources::LoadResourceData(name.c_str(), &size);
    ASSERT_NE(data, nullptr) << name;
    ASSERT_EQ(size, file.size());
    EXPECT_EQ(std::memcmp(data, file.data(), size), 0) << name;
    EXPECT_EQ(data[size], 0) << name;
}

TEST_P(ResourceFileTest, HashIsTheSha1sumOfTheFile) {
    const std::string name = GetParam().file;
    const std::string expected = Sha1sum(module_xml::ModuleXmlPath(name));
    ASSERT_EQ(expected.size(), 40u) << "sha1sum failed for " << name;
    EXPECT_EQ(std::string(GigEResources::GetResourceHash(name.c_str())), expected);
}

std::string FileName(const ::testing::TestParamInfo<module_xml::ModuleFile>& info) {
    std::string name = info.param.file;
    return name.substr(0, name.find('.'));
}

INSTANTIATE_TEST_SUITE_P(AllFiles, ResourceFileTest, ::testing::ValuesIn(module_xml::ModuleFiles()), FileName);

TEST(ResourceLookup, UnknownNameGivesNullAndSizeZero) {
    for (const char* name : {"Unknown.xml", "system.xml", "System.xm", "", static_cast<const char*>(nullptr)}) {
        size_t size = 99;
        EXPECT_EQ(GigEResources::LoadResourceData(name, &size), nullptr);
        EXPECT_EQ(size, 0u);
        const char* hash = GigEResources::GetResourceHash(name);
        ASSERT_NE(hash, nullptr);
        EXPECT_STREQ(hash, "");
    }
}

TEST(ResourceLookup, NullSizePointerGivesNull) {
    EXPECT_EQ(GigEResources::LoadResourceData("System.xml", nullptr), nullptr);
}

TEST(ResourceLookup, FindResourceGivesTheTableEntry) {
    const GigEResources::ResourceEntry_t* entry = GigEResources::FindResource("Interface.xml");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry, &resource_table[3]);
    EXPECT_EQ(GigEResources::FindResource("RemoteDevice.xml"), nullptr);
}

}  // namespace

// ProducerGigE.cti's system and interface modules through the exported functions: the
// interface list, the published description URLs and the descriptions read back.
// Nothing here sends on the network: no device list is asked for.
#include "ConsumerHarness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

using namespace GenTL;

namespace {

std::vector<uint8_t> SourceFile(const std::string& name) {
    std::ifstream in(std::string(GIGE_MODULE_XML_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ProducerGigEModules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gentl.IsLoaded());
        ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.TLOpen(&hTL), GC_ERR_SUCCESS);
    }
    void TearDown() override { EXPECT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS); }

    // The port's URL list, and its one description read back through the port.
    void CheckDescription(PORT_HANDLE h, const std::string& published, uint64_t start, const std::string& source) {
        uint32_t count = 0;
        ASSERT_EQ(gentl.GCGetNumPortURLs(h, &count), GC_ERR_SUCCESS);
        ASSERT_EQ(count, 1u);
        const std::vector<uint8_t> file = SourceFile(source);
        ASSERT_FALSE(file.empty());
        char hex[64];
        std::snprintf(hex, sizeof(hex), "%llx;%zx", static_cast<unsigned long long>(start), file.size());
        const std::string url = "local:///" + published + ";" + hex;
        size_t size = 0;
        ASSERT_EQ(gentl.GCGetPortURL(h, nullptr, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(size, url.size() + 2) << "one URL, its NUL and the list's closing NUL";
        std::vector<char> text(size);
        ASSERT_EQ(gentl.GCGetPortURL(h, text.data(), &size), GC_ERR_SUCCESS);
        EXPECT_EQ(std::string(text.data()), url);
        INFO_DATATYPE type = 0;
        uint64_t address = 0;
        size = sizeof(address);
        ASSERT_EQ(gentl.GCGetPortURLInfo(h, 0, URL_INFO_FILE_REGISTER_ADDRESS, &type, &address, &size), GC_ERR_SUCCESS);
        uint64_t length = 0;
        size = sizeof(length);
        ASSERT_EQ(gentl.GCGetPortURLInfo(h, 0, URL_INFO_FILE_SIZE, &type, &length, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(address, start);
        EXPECT_EQ(length, file.size());
        std::vector<uint8_t> read(length);
        size = read.size();
        ASSERT_EQ(gentl.GCReadPort(h, address, read.data(), &size), GC_ERR_SUCCESS);
        EXPECT_EQ(read, file) << "the description read through the port is the file carried";
        EXPECT_EQ(gentl.GCGetPortURLInfo(h, 1, URL_INFO_URL, &type, nullptr, &size), GC_ERR_INVALID_INDEX);
    }

    CConsumerHarness gentl{"ProducerGigE"};
    TL_HANDLE hTL = nullptr;
};

}  // namespace

TEST_F(ProducerGigEModules, SystemListsItsOneInterface) {
    bool8_t changed = false;
    ASSERT_EQ(gentl.TLUpdateInterfaceList(hTL, &changed, 100), GC_ERR_SUCCESS);
    EXPECT_TRUE(changed);
    ASSERT_EQ(gentl.TLUpdateInterfaceList(hTL, &changed, 100), GC_ERR_SUCCESS);
    EXPECT_FALSE(changed);
    EXPECT_EQ(gentl.TLUpdateInterfaceList(hTL, nullptr, 0), GC_ERR_SUCCESS);
    uint32_t count = 0;
    ASSERT_EQ(gentl.TLGetNumInterfaces(hTL, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    char id[128];
    size_t size = sizeof(id);
    ASSERT_EQ(gentl.TLGetInterfaceID(hTL, 0, id, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(id, "Korvel GEV GenTL Interface Module");
    INFO_DATATYPE type = 0;
    char name[128];
    size = sizeof(name);
    ASSERT_EQ(gentl.TLGetInterfaceInfo(hTL, id, INTERFACE_INFO_DISPLAYNAME, &type, name, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(name, "GigE Vision");
    size = sizeof(id);
    EXPECT_EQ(gentl.TLGetInterfaceID(hTL, 1, id, &size), GC_ERR_INVALID_INDEX);
}

TEST_F(ProducerGigEModules, SystemAndInterfacePublishTheirDescriptions) {
    CheckDescription(hTL, "GenTLSystem.xml", 0x944, "System.xml");
    ASSERT_EQ(gentl.TLUpdateInterfaceList(hTL, nullptr, 0), GC_ERR_SUCCESS);
    IF_HANDLE hIF = nullptr;
    ASSERT_EQ(gentl.TLOpenInterface(hTL, "Korvel GEV GenTL Interface Module", &hIF), GC_ERR_SUCCESS);
    CheckDescription(hIF, "GenTLInterface.xml", 0x700, "Interface.xml");
    INFO_DATATYPE type = 0;
    char text[128];
    size_t size = sizeof(text);
    ASSERT_EQ(gentl.GCGetPortInfo(hIF, PORT_INFO_ID, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "Korvel GEV GenTL Interface Module");
    size = sizeof(text);
    ASSERT_EQ(gentl.GCGetPortInfo(hTL, PORT_INFO_MODULE, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "TLSystem");
    TL_HANDLE parent = nullptr;
    EXPECT_EQ(gentl.IFGetParentTL(hIF, &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, hTL);
    size = sizeof(text);
    ASSERT_EQ(gentl.IFGetInfo(hIF, INTERFACE_INFO_TLTYPE, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "GEV");
    IF_HANDLE again = nullptr;
    EXPECT_EQ(gentl.TLOpenInterface(hTL, "Korvel GEV GenTL Interface Module", &again), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(gentl.IFClose(hIF), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.IFClose(hIF), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl.TLOpenInterface(hTL, "Korvel GEV GenTL Interface Module", &hIF), GC_ERR_SUCCESS);
}

TEST_F(ProducerGigEModules, TheSystemDescriptionIsReadOnly) {
    uint8_t b[4] = {0, 0, 0, 0};
    size_t size = sizeof(b);
    EXPECT_EQ(gentl.GCWritePort(hTL, 0x944, b, &size), GC_ERR_ACCESS_DENIED);
    EXPECT_EQ(gentl.LastErrorCode(), GC_ERR_ACCESS_DENIED);
}

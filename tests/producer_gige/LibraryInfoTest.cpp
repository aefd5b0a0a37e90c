// ProducerGigE.cti loaded as a consumer loads it: library functions and what it says
// about itself.
#include "ConsumerHarness.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <fstream>
#include <string>

using namespace GenTL;

namespace {

// A private copy of the producer under another file name, removed at the end.
class ProducerCopy {
public:
    explicit ProducerCopy(const std::string& name) {
        char tmpl[] = "/tmp/gentl-copy-XXXXXX";
        m_dir = mkdtemp(tmpl);
        m_path = m_dir + "/" + name;
        std::ifstream in(ProducerPath("ProducerGigE"), std::ios::binary);
        std::ofstream out(m_path, std::ios::binary);
        out << in.rdbuf();
    }
    ~ProducerCopy() {
        std::remove(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    const std::string& dir() const { return m_dir; }
    const std::string& path() const { return m_path; }

private:
    std::string m_dir;
    std::string m_path;
};

}  // namespace

TEST(ProducerGigELibrary, InitInfoAndClose) {
    CConsumerHarness gentl("ProducerGigE");
    ASSERT_TRUE(gentl.IsLoaded());
    INFO_DATATYPE type = 0;
    size_t size = 0;
    EXPECT_EQ(gentl.GCGetInfo(TL_INFO_VENDOR, &type, nullptr, &size), GC_ERR_NOT_INITIALIZED);
    ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.LastErrorCode(), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.LastErrorText(), "No Error");
    EXPECT_EQ(gentl.InfoString(TL_INFO_ID), "ProducerGigE.cti");
    EXPECT_EQ(gentl.InfoString(TL_INFO_NAME), "ProducerGigE.cti");
    EXPECT_EQ(gentl.InfoString(TL_INFO_VENDOR), "Korvel");
    EXPECT_EQ(gentl.InfoString(TL_INFO_MODEL), "GEV GenTL Producer");
    EXPECT_EQ(gentl.InfoString(TL_INFO_VERSION), "1.0.0.0");
    EXPECT_EQ(gentl.InfoString(TL_INFO_TLTYPE), "GEV");
    EXPECT_EQ(gentl.InfoString(TL_INFO_DISPLAYNAME), "Korvel GEV GenTL Producer");
    char real[4096];
    ASSERT_NE(realpath(ProducerPath("ProducerGigE").c_str(), real), nullptr);
    EXPECT_EQ(gentl.InfoString(TL_INFO_PATHNAME), real);
    const struct {
        TL_INFO_CMD cmd;
        INFO_DATATYPE type;
        uint32_t value;
    } numbers[] = {{TL_INFO_CHAR_ENCODING, INFO_DATATYPE_INT32, 1},
                   {TL_INFO_GENTL_VER_MAJOR, INFO_DATATYPE_UINT32, 1},
                   {TL_INFO_GENTL_VER_MINOR, INFO_DATATYPE_UINT32, 5}};
    for (const auto& n : numbers) {
        uint32_t value = 0;
        size = sizeof(value);
        EXPECT_EQ(gentl.GCGetInfo(n.cmd, &type, &value, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(type, n.type);
        EXPECT_EQ(value, n.value);
    }
    size = 99;
    type = 99;
    EXPECT_EQ(gentl.GCGetInfo(TL_INFO_CUSTOM_ID, &type, nullptr, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, INFO_DATATYPE_UNKNOWN);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(gentl.LastErrorCode(), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(gentl.GCInitLib(), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.GCCloseLib(), GC_ERR_NOT_INITIALIZED);
}

TEST(ProducerGigELibrary, VersionedFileNameAndRelativeLoad) {
    ProducerCopy copy("ProducerGigE-1.2.3.cti");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(copy.dir().c_str()), 0);
    CGenTLLoader gentl;
    const bool loaded = gentl.Load("./ProducerGigE-1.2.3.cti");
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(loaded) << gentl.Error();
    ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS);
    char text[4096];
    INFO_DATATYPE type = 0;
    size_t size = sizeof(text);
    ASSERT_EQ(gentl.GCGetInfo(TL_INFO_ID, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "ProducerGigE.cti") << "the version part is dropped from the identifier";
    size = sizeof(text);
    ASSERT_EQ(gentl.GCGetInfo(TL_INFO_NAME, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "ProducerGigE-1.2.3.cti");
    size = sizeof(text);
    ASSERT_EQ(gentl.GCGetInfo(TL_INFO_PATHNAME, &type, text, &size), GC_ERR_SUCCESS);
    char real[4096];
    ASSERT_NE(realpath(copy.path().c_str(), real), nullptr);
    EXPECT_STREQ(text, real) << "an absolute path even for a relative load";
    EXPECT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
}

TEST(ProducerGigELibrary, TwoProducersInOneProcessKeepTheirOwnState) {
    // The first one is loaded with global symbol scope, the worst case for interposition.
    void* first = dlopen(ProducerPath("ProducerGigE").c_str(), RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(first, nullptr) << dlerror();
    ProducerCopy copy("OtherProducer.cti");
    CGenTLLoader second;
    ASSERT_TRUE(second.Load(copy.path())) << second.Error();
    auto firstInit = reinterpret_cast<PGCInitLib>(dlsym(first, "GCInitLib"));
    auto firstClose = reinterpret_cast<PGCCloseLib>(dlsym(first, "GCCloseLib"));
    ASSERT_NE(second.GCInitLib, firstInit) << "two distinct libraries";
    ASSERT_EQ(firstInit(), GC_ERR_SUCCESS);
    INFO_DATATYPE type = 0;
    size_t size = 0;
    EXPECT_EQ(second.GCGetInfo(TL_INFO_ID, &type, nullptr, &size), GC_ERR_NOT_INITIALIZED);
    ASSERT_EQ(second.GCInitLib(), GC_ERR_SUCCESS);
    char text[256];
    size = sizeof(text);
    ASSERT_EQ(second.GCGetInfo(TL_INFO_NAME, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "OtherProducer.cti") << "the second library answers for itself";
    EXPECT_EQ(firstClose(), GC_ERR_SUCCESS);
    EXPECT_EQ(second.GCGetInfo(TL_INFO_NAME, &type, text, &size), GC_ERR_SUCCESS) << "still initialised";
    EXPECT_EQ(second.GCCloseLib(), GC_ERR_SUCCESS);
    dlclose(first);
}

TEST(ProducerGigELibrary, BindsItsOwnSymbols) {
    FILE* p = popen(("readelf -d " + ProducerPath("ProducerGigE")).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof(buf), p) != nullptr) out += buf;
    pclose(p);
    EXPECT_NE(out.find("SYMBOLIC"), std::string::npos) << out;
}

TEST(ProducerGigELibrary, UnloadingWhileAThreadHoldsALastErrorIsSafe) {
    // A thread stores a last error inside the producer, the consumer unloads the producer,
    // then the thread ends: its per-thread record must not be cleaned up by freed code.
    std::mutex m;
    std::condition_variable cv;
    bool stored = false;
    bool unloaded = false;
    auto loader = std::make_unique<CGenTLLoader>();
    ASSERT_TRUE(loader->Load(ProducerPath("ProducerGigE"))) << loader->Error();
    ASSERT_EQ(loader->GCInitLib(), GC_ERR_SUCCESS);
    PGCGetInfo getInfo = loader->GCGetInfo;
    std::thread worker([&] {
        INFO_DATATYPE type = 0;
        EXPECT_EQ(getInfo(TL_INFO_ID, &type, nullptr, nullptr), GC_ERR_INVALID_PARAMETER);
        std::unique_lock<std::mutex> lock(m);
        stored = true;
        cv.notify_all();
        cv.wait(lock, [&] { return unloaded; });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return stored; });
    }
    EXPECT_EQ(loader->GCCloseLib(), GC_ERR_SUCCESS);
    loader.reset();
    {
        std::lock_guard<std::mutex> lock(m);
        unloaded = true;
        cv.notify_all();
    }
    worker.join();
}
